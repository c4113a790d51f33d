# 32-bit x86 build on an x86_64 host; its programs run under qemu-i386,
# since the kernel here cannot start 32-bit programs itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# Float arithmetic in SSE registers, as on the Windows target: the x87 unit
# would carry extra precision through intermediate float results.
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_PATH /usr/lib32)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386)
