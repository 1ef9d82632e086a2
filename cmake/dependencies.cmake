# Third-party libraries. On Linux they come from Debian's -dev packages; the Windows
# cross build points CMAKE_PREFIX_PATH at static builds made by scripts/build-windows.
find_package(PkgConfig)
find_package(PNG REQUIRED)
find_package(TIFF REQUIRED)
find_package(ZLIB REQUIRED)
find_package(SDL2 CONFIG REQUIRED)
if(TARGET SDL2::SDL2-static AND WIN32)
  set(VESTRANO_SDL2 SDL2::SDL2-static)
else()
  set(VESTRANO_SDL2 SDL2::SDL2)
endif()
