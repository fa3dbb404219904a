# Packs FOLDER into OUTPUT (.tar.gz or .zip) as the same bytes on every
# machine: entries in name order, every date the commit's (or
# SOURCE_DATE_EPOCH's), no owner, modes from the executable bit alone.
#   cmake -DSOURCE=checkout -DFOLDER=stage/NAME -DOUTPUT=NAME.tar.gz -P archive.cmake
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${SOURCE} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
  # Not a git checkout: a fixed date, the first a zip can hold.
  if(NOT rc EQUAL 0 OR epoch STREQUAL "")
    set(epoch 315532800)
  endif()
endif()
get_filename_component(parent ${FOLDER} DIRECTORY)
get_filename_component(name ${FOLDER} NAME)

file(GLOB_RECURSE files LIST_DIRECTORIES true RELATIVE ${parent} ${FOLDER}/*)
list(APPEND files ${name})
list(SORT files)
foreach(f ${files})
  if(IS_DIRECTORY ${parent}/${f})
    file(CHMOD ${parent}/${f} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                          WORLD_READ WORLD_EXECUTE)
  else()
    execute_process(COMMAND test -x ${parent}/${f} RESULT_VARIABLE not_executable)
    if(not_executable)
      file(CHMOD ${parent}/${f} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    else()
      file(CHMOD ${parent}/${f} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                            WORLD_READ WORLD_EXECUTE)
    endif()
  endif()
  execute_process(COMMAND touch -h -d @${epoch} ${parent}/${f})
endforeach()

file(REMOVE ${OUTPUT})
if(OUTPUT MATCHES "\\.zip$")
  # Zip's dates are local time: UTC here. -X leaves out owners; -D
  # directory entries; names come in the sorted order given.
  list(FILTER files EXCLUDE REGEX "/$")
  set(regular)
  foreach(f ${files})
    if(NOT IS_DIRECTORY ${parent}/${f})
      list(APPEND regular ${f})
    endif()
  endforeach()
  list(JOIN regular "\n" listing)
  file(WRITE ${OUTPUT}.list "${listing}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -q -X -D -@ ${OUTPUT}
                  WORKING_DIRECTORY ${parent} INPUT_FILE ${OUTPUT}.list RESULT_VARIABLE rc)
  file(REMOVE ${OUTPUT}.list)
else()
  execute_process(COMMAND tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@${epoch} -cf - ${name}
                  COMMAND gzip -9 -n
                  WORKING_DIRECTORY ${parent} OUTPUT_FILE ${OUTPUT} RESULTS_VARIABLE results)
  set(rc 0)
  if(NOT results STREQUAL "0;0")
    set(rc "${results}")
  endif()
endif()
if(NOT rc EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "could not pack ${OUTPUT} (${rc})")
endif()
file(SIZE ${OUTPUT} size)
message(STATUS "Wrote ${OUTPUT} (${size} bytes)")
