# Windows packaging: vestrano.exe is one statically linked GUI program carrying its icon and
# version block. Included by the top-level CMakeLists.txt after every folder is added, so it
# can reach targets defined anywhere.
if(TARGET vestrano)
  target_sources(vestrano PRIVATE ${PROJECT_SOURCE_DIR}/app/vestrano.rc)
  # windres looks for the icon named in the .rc along its include path.
  target_include_directories(vestrano PRIVATE $<$<COMPILE_LANGUAGE:RC>:${PROJECT_SOURCE_DIR}>)
  if(EXISTS ${PROJECT_SOURCE_DIR}/assets/vestrano.ico)
    target_compile_definitions(vestrano PRIVATE $<$<COMPILE_LANGUAGE:RC>:VESTRANO_HAS_ICON>)
  else()
    message(WARNING "assets/vestrano.ico is missing: vestrano.exe is built without its icon")
  endif()
  # A GUI program: no console window opens beside the clock.
  set_target_properties(vestrano PROPERTIES WIN32_EXECUTABLE ON)
endif()
