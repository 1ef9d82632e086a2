# Third-party libraries. On Linux they come from Debian's -dev packages; the Windows
# cross build finds static builds made by scripts/windows-deps (cmake/toolchain-*.cmake).
find_package(PkgConfig)
if(WIN32)
  # The Windows program is one self-contained file: take static archives, never import
  # libraries of DLLs (the mingw sysroot has both for zlib).
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
endif()
find_package(PNG REQUIRED)
find_package(TIFF REQUIRED)
find_package(ZLIB REQUIRED)
find_package(SDL2 CONFIG REQUIRED)
if(TARGET SDL2::SDL2-static AND WIN32)
  set(VESTRANO_SDL2 SDL2::SDL2-static)
else()
  set(VESTRANO_SDL2 SDL2::SDL2)
endif()
if(WIN32 AND TARGET TIFF::TIFF)
  # A static libtiff does not carry its own dependencies; LZW is built in, zlib is not.
  set_property(TARGET TIFF::TIFF APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
endif()
