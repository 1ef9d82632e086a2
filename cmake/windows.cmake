# Windows packaging: vestrano.exe is one statically linked GUI program carrying its manifest,
# icon and version block; simpeer.exe carries the same manifest. Included by the top-level
# CMakeLists.txt after every folder is added, so it can reach targets defined anywhere.
if(TARGET vestrano)
  target_sources(vestrano PRIVATE ${PROJECT_SOURCE_DIR}/app/vestrano.rc)
  # windres looks for the manifest and the icon named in the .rc along its include path.
  target_include_directories(vestrano PRIVATE $<$<COMPILE_LANGUAGE:RC>:${PROJECT_SOURCE_DIR}>)
  if(EXISTS ${PROJECT_SOURCE_DIR}/assets/vestrano.ico)
    target_compile_definitions(vestrano PRIVATE $<$<COMPILE_LANGUAGE:RC>:VESTRANO_HAS_ICON>)
  else()
    message(WARNING "assets/vestrano.ico is missing: vestrano.exe is built without its icon")
  endif()
  # The file users download carries no symbols.
  target_link_options(vestrano PRIVATE $<$<CONFIG:Release>:-s>)
endif()
if(TARGET simpeer)
  target_sources(simpeer PRIVATE ${PROJECT_SOURCE_DIR}/app/manifest.rc)
  target_include_directories(simpeer PRIVATE $<$<COMPILE_LANGUAGE:RC>:${PROJECT_SOURCE_DIR}>)
endif()
# The files a resource statement names are not seen by the dependency scan of the .rc files
# (only #include is), so a changed manifest or icon would not rebuild the programs.
set(VESTRANO_RC_INPUTS ${PROJECT_SOURCE_DIR}/app/vestrano.manifest)
if(EXISTS ${PROJECT_SOURCE_DIR}/assets/vestrano.ico)
  list(APPEND VESTRANO_RC_INPUTS ${PROJECT_SOURCE_DIR}/assets/vestrano.ico)
endif()
set_source_files_properties(${PROJECT_SOURCE_DIR}/app/vestrano.rc ${PROJECT_SOURCE_DIR}/app/manifest.rc
  TARGET_DIRECTORY vestrano simpeer PROPERTIES OBJECT_DEPENDS "${VESTRANO_RC_INPUTS}")

# mingw-w64's GCC 12 warns falsely about overlapping copies when "text" + std::string is inlined
# at -O2 (GCC bug 105329, fixed in GCC 13); the Linux debug build never sees it.
target_compile_options(vestrano_warnings INTERFACE
  $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_VERSION:12>>:-Wno-restrict>)
