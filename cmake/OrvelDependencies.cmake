# Every dependency is a Debian package (scripts/install-deps).
if(WIN32)
  include(OrvelWindowsDeps)
  return()
endif()

find_package(Boost 1.74 REQUIRED)   # Boost.Container is header-only here
if(ORVEL_WITH_GL)
  set(OpenGL_GL_PREFERENCE GLVND)
  find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
  find_package(GLEW REQUIRED)
endif()
