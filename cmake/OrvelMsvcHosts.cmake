# orvel_msvc_hosts(TARGET)
# What hosts built by MSVC link the 32-bit DLL TARGET by: MSVC's names of the
# free functions exported beside g++'s (scripts/msvc-names writes both
# module-definition files), the import library orveldriver_cocos2dx.lib, and
# a host program compiled by clang for the MSVC ABI and linked by lld-link
# against that import library, which proves every name a host needs
# resolves.
function(orvel_msvc_hosts target)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  find_program(ORVEL_MSVC_CLANGXX clang++ REQUIRED)
  find_program(ORVEL_LLVM_DLLTOOL llvm-dlltool REQUIRED)
  find_program(ORVEL_LLD_LINK lld-link REQUIRED)

  set(dir ${CMAKE_BINARY_DIR}/msvc)
  set(exports_def ${dir}/msvc-exports.def)
  set(import_def ${dir}/orveldriver_cocos2dx-msvc.def)
  add_custom_command(OUTPUT ${exports_def} ${import_def}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/msvc-names ${dir}
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/msvc-names ${PROJECT_SOURCE_DIR}/include/orvel.h
    COMMENT "MSVC names of the exported functions")
  add_custom_target(orvel_msvc_names DEPENDS ${exports_def} ${import_def})
  add_dependencies(${target} orvel_msvc_names)
  # The linker takes a module-definition file as one of its inputs.
  target_link_options(${target} PRIVATE ${exports_def})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${exports_def})

  set(import_lib ${CMAKE_BINARY_DIR}/orveldriver_cocos2dx.lib)
  add_custom_command(OUTPUT ${import_lib}
    COMMAND ${ORVEL_LLVM_DLLTOOL} -m i386 -d ${import_def} -l ${import_lib}
    DEPENDS ${import_def}
    COMMENT "Import library for MSVC hosts")

  set(host_source ${PROJECT_SOURCE_DIR}/tests/msvc-host/MsvcHost.cpp)
  set(host_object ${dir}/MsvcHost.obj)
  set(host ${dir}/msvc_host.exe)
  add_custom_command(OUTPUT ${host}
    COMMAND ${ORVEL_MSVC_CLANGXX} --target=i686-pc-windows-msvc -std=c++11 -nostdinc -O1
            -Wall -Wextra -Werror -I ${PROJECT_SOURCE_DIR}/include -c ${host_source} -o ${host_object}
    COMMAND ${ORVEL_LLD_LINK} /nologo /nodefaultlib /entry:hostMain /subsystem:console
            /out:${host} ${host_object} ${import_lib}
    DEPENDS ${host_source} ${PROJECT_SOURCE_DIR}/include/orvel.h ${import_lib}
    COMMENT "MSVC host linked against the import library")
  add_custom_target(orvel_msvc_host ALL DEPENDS ${host})
endfunction()
