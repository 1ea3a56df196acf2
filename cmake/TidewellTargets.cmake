# Helpers for our own targets.

# Gives an executable the product's version resource.
function(tw_version_resource target description)
  set(TW_FILE_DESCRIPTION ${description})
  set(TW_INTERNAL_NAME ${target})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/resources/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# Embeds the scan configuration (resources/adconfig, kept as UTF-8 in the tree)
# as the RCDATA resource "adconfig" in UTF-16LE with a byte-order mark and CR LF.
function(tw_adconfig_resource target)
  set(src ${CMAKE_SOURCE_DIR}/resources/adconfig)
  set(dir ${CMAKE_BINARY_DIR}/resources)
  set(utf16 ${dir}/adconfig.utf16)
  set(rc ${dir}/adconfig.rc)
  get_property(done GLOBAL PROPERTY TW_ADCONFIG_RULE)
  if(NOT done)
    file(MAKE_DIRECTORY ${dir})
    add_custom_command(OUTPUT ${utf16}
      COMMAND sh ${CMAKE_SOURCE_DIR}/scripts/utf16-text.sh ${src} ${utf16}
      DEPENDS ${src} ${CMAKE_SOURCE_DIR}/scripts/utf16-text.sh
      COMMENT "Converting adconfig to UTF-16LE")
    add_custom_target(tw_adconfig DEPENDS ${utf16})
    file(CONFIGURE OUTPUT ${rc} CONTENT "adconfig RCDATA \"${utf16}\"\n")
    set_property(GLOBAL PROPERTY TW_ADCONFIG_RULE ON)
  endif()
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS ${utf16})
  add_dependencies(${target} tw_adconfig)
endfunction()
