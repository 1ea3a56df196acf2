# Makes a delay-import library from a system import library: a program linked
# with it loads the DLL on the first call into it instead of at its own load.
# Run with cmake -P and: NM, DLLTOOL, IMPORT_LIB (the import library),
# DLL (the DLL's file name), OUT (the library to write), BITS (32 or 64).

execute_process(COMMAND ${NM} ${IMPORT_LIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot list ${IMPORT_LIB}")
endif()
# Each function the DLL exports has an import-address symbol "__imp_<name>"
# (32-bit names carry one more underscore and their stdcall decoration).
if(BITS EQUAL 32)
  set(prefix "__imp__")
  set(kill_at --kill-at)
else()
  set(prefix "__imp_")
  set(kill_at "")
endif()
string(REGEX MATCHALL " I ${prefix}[A-Za-z0-9_@?$]+" found "${symbols}")
set(def "LIBRARY ${DLL}\nEXPORTS\n")
set(count 0)
foreach(entry IN LISTS found)
  string(REPLACE " I ${prefix}" "" name "${entry}")
  string(APPEND def "  ${name}\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no functions found in ${IMPORT_LIB}")
endif()
file(WRITE ${OUT}.def "${def}")
execute_process(COMMAND ${DLLTOOL} ${kill_at} --input-def ${OUT}.def --dllname ${DLL} --output-delaylib ${OUT}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "dlltool could not make ${OUT}")
endif()
