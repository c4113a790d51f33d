# Compiler flags of the three flavours. Floating point follows the source
# exactly: no contraction into fused multiply-adds, never -ffast-math.
add_compile_options(-ffp-contract=off -Wall -Wextra -Wno-unused-parameter)

if(ORVEL_FLAVOR STREQUAL "v")
  set(ORVEL_OUTPUT_SUFFIX "_v")
  add_compile_options(-O0 -g)
  add_compile_definitions(ORVEL_ASSERTIONS=1 ORVEL_TRACE=1)
  if(NOT ORVEL_NO_SANITIZERS)
    set(orvel_sanitized ON)
  endif()
elseif(ORVEL_FLAVOR STREQUAL "d")
  set(ORVEL_OUTPUT_SUFFIX "_d")
  add_compile_options(-O2 -g)
  add_compile_definitions(ORVEL_ASSERTIONS=1 ORVEL_TRACE=1 _GLIBCXX_ASSERTIONS)
elseif(ORVEL_FLAVOR STREQUAL "r")
  set(ORVEL_OUTPUT_SUFFIX "")
  add_compile_options(-O2)
  add_compile_definitions(NDEBUG ORVEL_ASSERTIONS=0 ORVEL_TRACE=0)
else()
  message(FATAL_ERROR "ORVEL_FLAVOR must be v, d or r, not '${ORVEL_FLAVOR}'")
endif()

# The fuzz tree is built as fuzzers are, from flavour d: optimised, with the
# sanitizers, assertions, debug information and frame pointers, so that an
# input costs about what the library costs rather than what -O0 costs.
# A run must not depend on where the stack starts, which is random: coverage
# leaves out the stack's depth, and the checks of pointer arithmetic for
# wrapping and of null pointers are left out, as the fuzzer would take the
# addresses they compare for values to try in inputs (where the optimiser
# holds a pointer as an integer, as in a union or a tuple of references, its
# test for null is an integer compare, which coverage traces). A null
# pointer that is read through still stops a run.
if(ORVEL_FUZZ)
  set(orvel_sanitized ON)
  add_compile_options(-fsanitize=fuzzer-no-link -fno-sanitize-coverage=stack-depth)
  # Nor on where the checkout lies: its path in a string would move every
  # string and address after it, and the type checker's cache of vtable
  # addresses fills by address. The compiler sees the sources by their paths
  # from the build directory (cmake/relative-paths), and the debug
  # information names the build directory ".". The programs built in two
  # checkouts are the same bytes; scripts/run-fuzzers checks that no program
  # holds the checkout's path.
  file(RELATIVE_PATH orvel_source_from_build ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  string(REGEX REPLACE "/$" "" orvel_source_from_build "${orvel_source_from_build}")
  if(orvel_source_from_build STREQUAL "")
    set(orvel_source_from_build .)
  endif()
  foreach(lang C CXX)
    set(CMAKE_${lang}_COMPILER_LAUNCHER sh ${CMAKE_SOURCE_DIR}/cmake/relative-paths ${CMAKE_SOURCE_DIR}
        ${orvel_source_from_build} ${CMAKE_${lang}_COMPILER_LAUNCHER})
  endforeach()
  add_compile_options(-ffile-prefix-map=${CMAKE_BINARY_DIR}=.)
  # Nor on where the heap puts blocks: code whose paths follow it is built
  # without coverage (the list says which, by a path from the build
  # directory, where the compiler runs).
  add_compile_options(-fsanitize-coverage-ignorelist=${orvel_source_from_build}/fuzz/coverage-ignorelist.txt)
endif()

if(orvel_sanitized)
  set(ORVEL_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  if(ORVEL_FUZZ)
    list(APPEND ORVEL_SANITIZE -fno-sanitize=pointer-overflow,null)
  endif()
  add_compile_options(${ORVEL_SANITIZE})
  add_link_options(${ORVEL_SANITIZE})
endif()

# The archive key, a ten-digit decimal text shared with every archive
# producer; empty keeps the library's own key.
set(ORVEL_STRUCT_CRYPT_KEY "" CACHE STRING "Archive key (ten decimal digits); empty for the default")
if(NOT ORVEL_STRUCT_CRYPT_KEY STREQUAL "")
  add_compile_definitions(ORVEL_STRUCT_CRYPT_KEY="${ORVEL_STRUCT_CRYPT_KEY}")
endif()
