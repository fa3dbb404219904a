# The members each deliverable registers, by kind, as `rbhost check` counts
# them, against the golden file tests/check/expected/members.json.
# cmake -DRBHOST=scripts/rbhost -DRBHOST_ENV=A=1,B=2 -DGOLDEN=... -DREPORT=...
#       -DMODE=compare|write -DBIN=folder -DPLUGINS=shell_plugin,winreg_plugin,...
#       -P members.cmake
set(report ${REPORT})
string(REPLACE "," ";" environment "${RBHOST_ENV}")
string(REPLACE "," ";" names "${PLUGINS}")
set(DLLS)
foreach(name ${names})
  list(APPEND DLLS ${BIN}/${name}.dll)
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${environment}
          ${RBHOST} check --sandbox ${DLLS} --only load --format json --seed 1 --output ${report}
  RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "rbhost check --only load failed (${status})")
endif()
file(READ ${report} json)
string(JSON count LENGTH "${json}" plugins)
math(EXPR last "${count} - 1")
set(found "{\n")
foreach(i RANGE ${last})
  string(JSON file GET "${json}" plugins ${i} file)
  string(JSON members GET "${json}" plugins ${i} members)
  string(REGEX REPLACE "[ \n]+" " " members "${members}")
  string(APPEND found "  \"${file}\": ${members}")
  if(i LESS last)
    string(APPEND found ",")
  endif()
  string(APPEND found "\n")
endforeach()
string(APPEND found "}\n")
if(MODE STREQUAL "write")
  file(WRITE ${GOLDEN} "${found}")
  message(STATUS "wrote ${GOLDEN}")
else()
  file(READ ${GOLDEN} expected)
  if(NOT expected STREQUAL found)
    message(FATAL_ERROR "the members registered differ from ${GOLDEN} (regenerate it with the check_members target "
                        "after a deliberate change):\nfound:\n${found}\nexpected:\n${expected}")
  endif()
  message(STATUS "members as in ${GOLDEN}")
endif()
