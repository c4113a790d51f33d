# Every dependency is a Debian package (scripts/install-deps).
find_package(Boost 1.74 REQUIRED)   # Boost.Container is header-only here

if(ORVEL_WITH_GL)
  if(WIN32)
    include(OrvelWindowsGlew)
  else()
    set(OpenGL_GL_PREFERENCE GLVND)
    find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
    find_package(GLEW REQUIRED)
  endif()
endif()
