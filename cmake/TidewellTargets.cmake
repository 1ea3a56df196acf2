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

# A system DLL imported late: the program maps it on its first call into it,
# not before its first line runs (every DLL mapped at load is start-up time).
# mingw-w64 has no /DELAYLOAD, so the DLL's names are read from its import
# library and dlltool makes a delay-import library of them; the delay helper
# (__delayLoadHelper2) comes with mingw's runtime. Link tw_delay_<name> in
# place of <name>. Only for DLLs every supported Windows has: a missing one
# would fail at the first call, not at start.
function(tw_delay_import name)
  if(TARGET tw_delay_${name})
    return()
  endif()
  execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=lib${name}.a
    OUTPUT_VARIABLE implib OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${implib}" OR NOT EXISTS "${implib}")
    message(FATAL_ERROR "No import library lib${name}.a for a delay import")
  endif()
  execute_process(COMMAND ${CMAKE_NM} -g --defined-only ${implib}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  string(REGEX MATCHALL " I __imp_[^\n]+" imports "${symbols}")
  if(failed OR NOT imports)
    message(FATAL_ERROR "No imports read from ${implib}")
  endif()
  set(def "LIBRARY ${name}.dll\nEXPORTS\n")
  foreach(entry IN LISTS imports)
    string(REGEX REPLACE "^ I __imp_" "" symbol "${entry}")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      # 32-bit C names carry an underscore that the .def file leaves out.
      string(REGEX REPLACE "^_" "" symbol "${symbol}")
    endif()
    string(APPEND def "${symbol}\n")
  endforeach()
  set(dir ${CMAKE_BINARY_DIR}/delayimp)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/${name}.def "${def}")
  set(kill_at)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(kill_at -k)  # the DLL exports the names without their @n
  endif()
  execute_process(COMMAND ${CMAKE_DLLTOOL} ${kill_at} --def ${dir}/${name}.def --dllname ${name}.dll
      --output-delaylib ${dir}/lib${name}_delay.a
    RESULT_VARIABLE failed ERROR_VARIABLE error)
  if(failed)
    message(FATAL_ERROR "dlltool could not make the delay import of ${name}: ${error}")
  endif()
  add_library(tw_delay_${name} STATIC IMPORTED GLOBAL)
  set_target_properties(tw_delay_${name} PROPERTIES IMPORTED_LOCATION ${dir}/lib${name}_delay.a)
endfunction()
