# orvel_windows_hosts(TARGET)
# The hosts that run the 32-bit DLL TARGET under Wine
# (scripts/run-windows-hosts), built from one source (tests/windows-host/
# and the shared session of tests/host/): windows_host_mingw.exe by MinGW's
# g++ against the MinGW import library, and windows_host_msvc.exe by clang
# for i686-pc-windows-msvc, linked by lld-link against the import library
# for MSVC hosts. Neither links a C runtime. Beside them, the glew32.dll
# both hosts and the DLL import.
function(orvel_windows_hosts target)
  set(dir ${CMAKE_BINARY_DIR}/windows-hosts)
  set(host_sources ${PROJECT_SOURCE_DIR}/tests/windows-host/WindowsHost.cpp
                   ${PROJECT_SOURCE_DIR}/tests/host/HostSession.cpp)
  set(host_includes ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/tests ${CMAKE_BINARY_DIR}/staged-include)
  set(mingw_lib /usr/i686-w64-mingw32/lib)
  set(system_libs ${mingw_lib}/libopengl32.a ${mingw_lib}/libgdi32.a
                  ${mingw_lib}/libuser32.a ${mingw_lib}/libkernel32.a)

  # glew32.dll: a pointer for every GLEW function, from GLEW's header.
  file(STRINGS /usr/include/GL/glew.h glew_functions REGEX "^GLEW_FUN_EXPORT [A-Za-z0-9_]+ __glew[A-Za-z0-9_]+;")
  set(entries "")
  foreach(line IN LISTS glew_functions)
    string(REGEX REPLACE "^GLEW_FUN_EXPORT ([A-Za-z0-9_]+) __glew([A-Za-z0-9_]+);$"
           "ORVEL_GLEW_FUNCTION(\\1, \\2)\n" entry "${line}")
    string(APPEND entries "${entry}")
  endforeach()
  file(WRITE ${dir}/glew-functions.inc "${entries}")
  add_library(orvel_test_glew32 SHARED ${PROJECT_SOURCE_DIR}/tests/windows-host/Glew32.c)
  target_include_directories(orvel_test_glew32 PRIVATE ${dir} ${CMAKE_BINARY_DIR}/staged-include)
  target_compile_definitions(orvel_test_glew32 PRIVATE GLEW_NO_GLU)
  target_link_libraries(orvel_test_glew32 PRIVATE opengl32)
  target_link_options(orvel_test_glew32 PRIVATE -static-libgcc -Wl,--kill-at)
  set_target_properties(orvel_test_glew32 PROPERTIES PREFIX "" OUTPUT_NAME glew32
                        RUNTIME_OUTPUT_DIRECTORY ${dir} ARCHIVE_OUTPUT_DIRECTORY ${dir})

  add_executable(orvel_windows_host_mingw ${host_sources})
  target_include_directories(orvel_windows_host_mingw PRIVATE ${host_includes})
  target_compile_definitions(orvel_windows_host_mingw PRIVATE GLEW_NO_GLU)
  target_compile_options(orvel_windows_host_mingw PRIVATE -O1 -fno-exceptions -fno-rtti
                         -fno-threadsafe-statics -Wall -Wextra -Werror)
  target_link_options(orvel_windows_host_mingw PRIVATE -nostdlib -Wl,-e,_hostMain)
  target_link_libraries(orvel_windows_host_mingw PRIVATE ${target} orvel_glew32 ${system_libs})
  set_target_properties(orvel_windows_host_mingw PROPERTIES CXX_STANDARD 17 OUTPUT_NAME windows_host_mingw
                        RUNTIME_OUTPUT_DIRECTORY ${dir})

  list(TRANSFORM host_includes PREPEND -I OUTPUT_VARIABLE include_flags)
  set(objects "")
  set(compile_commands "")
  foreach(source IN LISTS host_sources)
    get_filename_component(name ${source} NAME_WE)
    set(object ${dir}/${name}.obj)
    list(APPEND objects ${object})
    list(APPEND compile_commands
         COMMAND ${ORVEL_MSVC_CLANGXX} --target=i686-pc-windows-msvc -std=c++17 -nostdlibinc -ffreestanding
                 -O1 -fno-exceptions -fno-rtti -fno-threadsafe-statics -Wall -Wextra -Werror -DGLEW_NO_GLU
                 ${include_flags} -c ${source} -o ${object})
  endforeach()
  set(host ${dir}/windows_host_msvc.exe)
  # /safeseh:no: MinGW's import libraries, which serve the Win32 and GLEW
  # imports here, carry no table of safe exception handlers.
  add_custom_command(OUTPUT ${host}
    ${compile_commands}
    COMMAND ${ORVEL_LLD_LINK} /nologo /nodefaultlib /entry:hostMain /subsystem:console /safeseh:no /out:${host}
            ${objects} ${CMAKE_BINARY_DIR}/orveldriver_cocos2dx.lib ${CMAKE_BINARY_DIR}/libglew32.dll.a ${system_libs}
    DEPENDS ${host_sources} ${PROJECT_SOURCE_DIR}/tests/host/HostSession.h
            ${PROJECT_SOURCE_DIR}/tests/host/PlayerArguments.h ${PROJECT_SOURCE_DIR}/include/orvel.h
            ${CMAKE_BINARY_DIR}/orveldriver_cocos2dx.lib orvel_glew32_import
    COMMENT "Windows host for the MSVC face")
  add_custom_target(orvel_windows_host_msvc ALL DEPENDS ${host})
endfunction()
