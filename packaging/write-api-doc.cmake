# Writes docs/API.md from the built plug-ins:
#   cmake -DRBHOST=... -DEMULATOR="a|b|c" -DOUTPUT=... -DPLUGINS="a.dll;b.dll" -P write-api-doc.cmake
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${RBHOST} describe ${PLUGINS} --format markdown
                OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "rbhost describe failed (${rc}); ${OUTPUT} is not current")
endif()
message(STATUS "Wrote ${OUTPUT}")
