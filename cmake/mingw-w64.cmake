# Cross-build for Windows with Debian's MinGW-w64.
#   ZR_MINGW_ARCH  x86_64 (default) or i686
# The -posix compilers use the winpthreads thread model: the default win32
# model of Debian's MinGW has no std::mutex or std::thread, and GoogleTest
# needs them.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT ZR_MINGW_ARCH)
  set(ZR_MINGW_ARCH x86_64)
endif()
set(ZR_MINGW_ARCH ${ZR_MINGW_ARCH} CACHE STRING "MinGW-w64 target: x86_64 or i686")
set(CMAKE_SYSTEM_PROCESSOR ${ZR_MINGW_ARCH})
set(ZR_MINGW_TRIPLET ${ZR_MINGW_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER ${ZR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZR_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine, through a wrapper that turns address-space
# randomisation off for the loader (see wine-run.sh). Debian installs the 64-bit
# loader outside the PATH; a 32-bit build needs the wine32 package and its loader.
if(ZR_MINGW_ARCH STREQUAL "x86_64")
  set(ZR_WINE_LOADER /usr/lib/wine/wine64)
else()
  set(ZR_WINE_LOADER /usr/lib/wine/wine)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${ZR_WINE_LOADER})
