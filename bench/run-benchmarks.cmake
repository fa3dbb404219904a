# Runs benchmark programs one after another and prints their figures:
#   cmake -DPROGRAMS="a.exe;b.exe" -DEMULATOR="a|b|c" -P run-benchmarks.cmake
# A program that fails, or prints no figure, shows its whole output; the
# script then fails, after running the rest.
string(REPLACE "|" ";" emulator "${EMULATOR}")
set(output ${CMAKE_CURRENT_BINARY_DIR}/benchmark-output.txt)
set(failed)
foreach(program ${PROGRAMS})
  get_filename_component(name ${program} NAME_WE)
  # Output to a file, not a pipe: Wine's own background processes may hold a
  # pipe open after the program has ended.
  execute_process(COMMAND ${emulator} ${program} OUTPUT_FILE ${output} ERROR_FILE ${output} RESULT_VARIABLE rc)
  file(STRINGS ${output} lines)
  file(REMOVE ${output})
  # Figures, and the indented notes a program prints under one. A line's
  # "; like-for-like ratio" goes on a line of its own.
  set(figures)
  foreach(line IN LISTS lines)
    if(line MATCHES ": ratio " OR (figures AND line MATCHES "^  "))
      string(REPLACE ";" "\n" line "${line}")
      list(APPEND figures "${line}")
    endif()
  endforeach()
  if(rc EQUAL 0 AND figures)
    list(JOIN figures "\n" text)
    message(NOTICE "${text}")
  else()
    if(rc EQUAL 0)
      set(rc "printed no figure")
    endif()
    list(JOIN lines "\n  " text)
    message(NOTICE "${name}: FAILED (${rc})\n  ${text}")
    list(APPEND failed ${name})
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "failed: ${failed}")
endif()
