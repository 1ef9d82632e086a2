# What the release takes from the build: the version text, bytes that do not depend on where or
# when the programs were built, and the Windows README.txt. Included by the top-level
# CMakeLists.txt before any folder is added, so that its compile and link options reach every
# target.

# The version text is the one given to project(): the window title, the version resource,
# simpeer's banner, README.txt and the release zip's name all take it from here.
set(VESTRANO_VERSION_TEXT "${PROJECT_VERSION}")
# The version resource's numbers: "1.01" is 1, 1 (CMake keeps the leading zero of "01").
math(EXPR VESTRANO_VERSION_MAJOR "${PROJECT_VERSION_MAJOR} + 0")
math(EXPR VESTRANO_VERSION_MINOR "${PROJECT_VERSION_MINOR} + 0")
configure_file(${PROJECT_SOURCE_DIR}/core/version.h.in
               ${PROJECT_BINARY_DIR}/generated/core/version.h @ONLY)
add_library(vestrano_version INTERFACE)
target_include_directories(vestrano_version INTERFACE ${PROJECT_BINARY_DIR}/generated)

# README.txt for Windows users: CR LF line ends, so that every Notepad shows its lines.
configure_file(${PROJECT_SOURCE_DIR}/docs/windows/README.txt.in
               ${PROJECT_BINARY_DIR}/release/README.txt @ONLY NEWLINE_STYLE CRLF)
# For scripts/release, which names the zip after it.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/release/version.txt CONTENT "@VESTRANO_VERSION_TEXT@\n"
     @ONLY)

if(WIN32)
  # Two builds of the same sources in different folders, on different days, give the same
  # bytes: source and build paths that reach the programs (file names in assertions, debug
  # information) are written relative, and the linker leaves the PE time stamp at zero.
  add_compile_options(
    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>"
    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>")
  add_link_options(-Wl,--no-insert-timestamp)
endif()
