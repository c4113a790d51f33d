# Dependencies of the Windows DLL. Headers come from the Debian packages
# (GLEW's and Boost's headers are platform-neutral), staged in a folder of
# their own so that no Linux system header reaches the cross-compiler.
# The DLL links the host's glew32.dll through an import library made here
# from GLEW's header: never a static GLEW, since the host's glewInit must
# fill the very pointers the library calls.
set(stage ${CMAKE_BINARY_DIR}/staged-include)
file(MAKE_DIRECTORY ${stage}/GL)
file(COPY /usr/include/GL/glew.h DESTINATION ${stage}/GL)
file(CREATE_LINK /usr/include/boost ${stage}/boost SYMBOLIC)

add_library(Boost::headers INTERFACE IMPORTED)
target_include_directories(Boost::headers SYSTEM INTERFACE ${stage})

# glew32.def: the entry functions (stdcall, exported undecorated), then every
# function pointer and extension flag as data.
file(STRINGS /usr/include/GL/glew.h glew_data REGEX "^GLEW_(FUN|VAR)_EXPORT [A-Za-z0-9_]+ __[A-Za-z0-9_]+;")
set(def "LIBRARY glew32.dll\nEXPORTS\nglewInit@0\nglewIsSupported@4\nglewGetExtension@4\n")
string(APPEND def "glewGetErrorString@4\nglewGetString@4\nglewExperimental DATA\n")
foreach(line IN LISTS glew_data)
  string(REGEX REPLACE "^.* (__[A-Za-z0-9_]+);$" "\\1" symbol "${line}")
  string(APPEND def "${symbol} DATA\n")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/glew32.def "${def}")

set(glew_import ${CMAKE_BINARY_DIR}/libglew32.dll.a)
add_custom_command(OUTPUT ${glew_import}
  COMMAND i686-w64-mingw32-dlltool --kill-at --input-def ${CMAKE_BINARY_DIR}/glew32.def
          --dllname glew32.dll --output-lib ${glew_import}
  DEPENDS ${CMAKE_BINARY_DIR}/glew32.def VERBATIM)
add_custom_target(orvel_glew32_import DEPENDS ${glew_import})
add_library(orvel_glew32 UNKNOWN IMPORTED)
set_target_properties(orvel_glew32 PROPERTIES IMPORTED_LOCATION ${glew_import})
add_dependencies(orvel_glew32 orvel_glew32_import)

add_library(orvel_glew_probe SHARED ${PROJECT_SOURCE_DIR}/cmake/glew-import-probe.cpp)
target_link_libraries(orvel_glew_probe PRIVATE Boost::headers orvel_glew32 opengl32)
target_compile_definitions(orvel_glew_probe PRIVATE GLEW_NO_GLU)
target_link_options(orvel_glew_probe PRIVATE -static-libgcc)
