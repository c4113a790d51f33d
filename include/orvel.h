/* The library's exported interface. Valid C++11: hosts include it as is. */
#ifndef ORVEL_H
#define ORVEL_H

#if defined(_WIN32)
#  if defined(ORVEL_BUILDING_LIBRARY)
#    define ORVEL_API __declspec(dllexport)
#  else
#    define ORVEL_API __declspec(dllimport)
#  endif
#else
#  define ORVEL_API __attribute__((visibility("default")))
#endif

/* Version of the library and the time it was built, as static texts. */
ORVEL_API const char* OrvelGetSDKVersion();
ORVEL_API const char* OrvelGetBuildDateTime();

/* Receives one raw RGBA pixel block inside the caller's archive buffer. */
typedef void (*OrvelFilterTextureCallback)(unsigned char* pixels, unsigned size);

/* True when the image is a character archive this library can open. */
ORVEL_API bool OrvelCheckValidObject(const unsigned char* data, unsigned size);

/* Hands every raw RGBA texture block of the archive to the callback. */
ORVEL_API void OrvelFilterTexture(unsigned char* data, unsigned size, OrvelFilterTextureCallback callback);

#endif
