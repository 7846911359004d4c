# cmake -DTOOL=uic-or-moc -DINPUT=file -DSTAMP=file -P RunQuiet.cmake: runs the tool on the file and
# fails on any text it prints on its error output; writes STAMP only when it printed none.
execute_process(COMMAND ${TOOL} ${INPUT} OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
  file(REMOVE ${STAMP})
  message(FATAL_ERROR "${TOOL} ${INPUT} (warnings are errors):\n${errors}")
endif()
file(TOUCH ${STAMP})
