# Cross-compiles for 64-bit Windows with mingw-w64: the same programs for installations
# without the 32-bit subsystem, and for machines whose wine runs 64-bit programs only. The
# x86-64 ABI keeps the stack aligned to 16 bytes everywhere, so no stack flags are needed.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QP_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
