# Cross-compiles for 32-bit Windows with mingw-w64. The posix thread model of the toolchain
# is used because GoogleTest needs std::mutex; the tests run under wine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QP_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# Windows keeps a 32-bit stack aligned to 4 bytes only, in threads it starts and in the
# callbacks it makes (window procedures, thread entries), while GCC by default assumes 16 and
# spills SSE registers of the ciphers, hashes and CRC folding with aligned moves: a worker
# thread hashing AES data crashed. Built for the 4 bytes Windows gives, the functions that
# need more realign their own frame, and the rest spend no padding keeping 16.
set(CMAKE_C_FLAGS_INIT "-mpreferred-stack-boundary=2")
set(CMAKE_CXX_FLAGS_INIT "-mpreferred-stack-boundary=2")
