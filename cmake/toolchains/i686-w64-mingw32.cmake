# Cross build of the 32-bit Windows DLL (i686-w64-mingw32).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(QF_MINGW_TARGET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
