# rbhost_add_check(TARGET [NAME test] [STRICTNESS n] [SEED n] [SKIP id...] [SANDBOX])
#
# Registers a CTest test that runs `rbhost check` on TARGET's DLL: it passes
# when nothing failed, crashed or hung (warnings allowed). The text report
# goes to the test's output, a JUnit report to
# ${CMAKE_BINARY_DIR}/rbhost-check/TEST.xml for a CI server.
#   NAME        the test's name (default rbhost_check_TARGET)
#   STRICTNESS  1 to 10 (default 5): higher levels add checks and calls
#   SEED        fixed random arguments, for a run that repeats exactly
#               (default: a new seed each run, printed in the report)
#   SKIP        check ids to leave out (rbhost check --list)
#   SANDBOX     check in a throwaway Wine prefix that sees nothing of this
#               machine: for plug-ins that run commands or write files
#
# The rbhost command comes from RBHOST, else from the release or checkout
# this file is in, else from PATH.
include_guard(GLOBAL)

find_program(RBHOST NAMES rbhost
             HINTS "${CMAKE_CURRENT_LIST_DIR}/../bin" "${CMAKE_CURRENT_LIST_DIR}/../scripts"
             DOC "the rbhost command (bin/rbhost in an unpacked release)")

function(rbhost_add_check target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "SANDBOX" "NAME;STRICTNESS;SEED" "SKIP")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "rbhost_add_check: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "rbhost_add_check: ${target} is not a target")
  endif()
  if(NOT RBHOST)
    message(FATAL_ERROR "rbhost_add_check: no rbhost command; set RBHOST to bin/rbhost of an unpacked release")
  endif()
  if(NOT ARG_NAME)
    set(ARG_NAME rbhost_check_${target})
  endif()
  if(NOT ARG_STRICTNESS)
    set(ARG_STRICTNESS 5)
  endif()
  set(args check $<TARGET_FILE:${target}> --strictness ${ARG_STRICTNESS})
  if(DEFINED ARG_SEED)
    list(APPEND args --seed ${ARG_SEED})
  endif()
  if(ARG_SKIP)
    list(JOIN ARG_SKIP "," skip)
    list(APPEND args --skip ${skip})
  endif()
  if(ARG_SANDBOX)
    list(APPEND args --sandbox)
  endif()
  set(report ${CMAKE_BINARY_DIR}/rbhost-check/${ARG_NAME}.xml)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/rbhost-check)
  add_test(NAME ${ARG_NAME} COMMAND ${RBHOST} ${args} --format junit --output ${report})
  # A check calls every member many times; the higher levels take minutes.
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT 1800)
endfunction()
