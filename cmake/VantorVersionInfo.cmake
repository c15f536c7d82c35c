# vantor_add_version_info(<target> DESCRIPTION <text> FILE_NAME <name>)
#   Gives a Windows program or library a VERSIONINFO resource with the project's version, so
#   the file's properties on Windows name the product, the file and the version.
function(vantor_add_version_info target)
  cmake_parse_arguments(ARG "" "DESCRIPTION;FILE_NAME" "" ${ARGN})
  set(VANTOR_VI_DESCRIPTION "${ARG_DESCRIPTION}")
  set(VANTOR_VI_FILE_NAME "${ARG_FILE_NAME}")
  get_filename_component(VANTOR_VI_INTERNAL_NAME "${ARG_FILE_NAME}" NAME_WE)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(VANTOR_VI_FILE_TYPE VFT_DLL)
  else()
    set(VANTOR_VI_FILE_TYPE VFT_APP)
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_info.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_info.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# vantor_strip_debug_info(<target>)
#   What players get carries no debugging sections: they come from the toolchain's static
#   libraries, name the build machine's header folders and add about 400 KB. The symbol table
#   stays, for readable backtraces. The linker strips, since strip(1) would stamp the time.
function(vantor_strip_debug_info target)
  target_link_options(${target} PRIVATE $<$<CONFIG:Release>:-Wl,--strip-debug>)
endfunction()
