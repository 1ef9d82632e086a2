# Cross build for i686 Windows with Debian's mingw-w64 (posix thread model, so std::thread
# and std::mutex work). Libraries are found only in the mingw sysroot and in the static
# builds of scripts/windows-deps; everything is linked into one .exe, no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VESTRANO_MINGW_TRIPLE i686-w64-mingw32)

set(CMAKE_C_COMPILER ${VESTRANO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESTRANO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VESTRANO_MINGW_TRIPLE}-windres)

if(DEFINED ENV{VESTRANO_WINDOWS_CACHE})
  set(VESTRANO_WINDOWS_PREFIX "$ENV{VESTRANO_WINDOWS_CACHE}/i686")
else()
  set(VESTRANO_WINDOWS_PREFIX "/var/cache/vestrano-windows/i686")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${VESTRANO_MINGW_TRIPLE} ${VESTRANO_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread go into the executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
