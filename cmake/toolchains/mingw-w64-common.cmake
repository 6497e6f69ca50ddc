# What both Windows cross builds share: Debian's mingw-w64 for the target
# ${QF_MINGW_TARGET}, the compiler with POSIX threads so that std::thread and
# std::mutex exist, its resource and IDL compilers, and its own headers and
# libraries only.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${QF_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QF_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${QF_MINGW_TARGET}-windres)
set(QF_WIDL ${QF_MINGW_TARGET}-widl)

set(CMAKE_FIND_ROOT_PATH /usr/${QF_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
