set(TIDEWELL_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# SQLite's amalgamation and our code assume SSE2 on 32-bit as well.
set(CMAKE_C_FLAGS_INIT   "-msse2")
set(CMAKE_CXX_FLAGS_INIT "-msse2")
