# Helpers for our own targets.

# Gives an executable the product's version resource.
function(tw_version_resource target description)
  set(TW_FILE_DESCRIPTION ${description})
  set(TW_INTERNAL_NAME ${target})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/resources/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
