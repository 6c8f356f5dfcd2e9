# What the two mingw-w64 cross builds share: the search rules for the target's own libraries,
# and how the tests start a Windows program (through the one probe that knows which wine this
# machine can run; it quiets wine and keeps a crash from waiting in wine's debugger).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_FIND_ROOT_PATH /usr/${QP_MINGW_TRIPLE})
set(CMAKE_C_COMPILER ${QP_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QP_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QP_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
get_filename_component(qp_runner ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-runner.sh ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR bash ${qp_runner} run)
