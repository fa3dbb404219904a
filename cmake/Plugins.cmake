# rb_add_plugin(NAME SOURCES... [STARTUP_CHECK] [LIBS...])
# Builds NAME_plugin.dll: the frame plus the plug-in's sources, compiled as
# plugin_code says, REALPluginMain the only export, stripped. The link map
# (NAME_plugin.map beside it) keeps the symbol names, so that tests can tell
# what was linked in.
# Also makes NAME_objects, the compiled sources, for test variants of the
# DLL, and NAME_headers, the plug-in's folder, for tests that read its
# headers.
function(rb_add_plugin name)
  cmake_parse_arguments(ARG "STARTUP_CHECK" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name}_headers INTERFACE)
  target_include_directories(${name}_headers INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_headers INTERFACE plugin_frame_headers)

  add_library(${name}_objects OBJECT ${ARG_SOURCES})
  if(ARG_STARTUP_CHECK)
    target_link_libraries(${name}_objects PUBLIC plugin_frame_startup)
  else()
    target_link_libraries(${name}_objects PUBLIC plugin_frame)
  endif()
  target_link_libraries(${name}_objects PUBLIC ${name}_headers ${ARG_LIBS})

  set(target ${name}_plugin)
  add_library(${target} SHARED)
  set_target_properties(${target} PROPERTIES PREFIX "")
  target_link_libraries(${target} PRIVATE ${name}_objects)
  target_link_options(${target} PRIVATE -s -Wl,-Map=$<TARGET_FILE_DIR:${target}>/${target}.map)
endfunction()

# rb_add_plugin_without_static_init(NAME VARIANT)
# A test-only VARIANT.dll of NAME's compiled sources whose DLL entry point
# returns at once, so that the C runtime never runs the static initialisers
# before REALPluginMain.
function(rb_add_plugin_without_static_init name variant)
  add_library(${variant} SHARED)
  set_target_properties(${variant} PROPERTIES PREFIX "")
  target_link_libraries(${variant} PRIVATE ${name}_objects plugin_raw_entry)
endfunction()
