# cmake -DMOD2IMP=... -DMODULE=... -DOUTPUT=... -P run_mod2imp.cmake
# Writes through a temporary file so a failed export never leaves a dump that looks complete.
get_filename_component(dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
execute_process(COMMAND ${MOD2IMP} ${MODULE}
  OUTPUT_FILE ${OUTPUT}.tmp
  RESULT_VARIABLE rc)
file(SIZE ${OUTPUT}.tmp size)
if(NOT rc EQUAL 0 OR size LESS 1000000)
  file(REMOVE ${OUTPUT}.tmp)
  message(FATAL_ERROR "mod2imp ${MODULE} failed (exit ${rc}, ${size} bytes)")
endif()
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
