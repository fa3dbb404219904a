# rb_add_plugin(NAME SOURCES... [STARTUP_CHECK] [LIBS...])
# Builds NAME_plugin.dll: the frame plus the plug-in's sources, C++ runtime
# linked in statically, no exceptions, REALPluginMain the only export,
# stripped. The link map (NAME_plugin.map beside it) keeps the symbol names,
# so that tests can tell what was linked in.
function(rb_add_plugin name)
  cmake_parse_arguments(ARG "STARTUP_CHECK" "" "SOURCES;LIBS" ${ARGN})
  set(target ${name}_plugin)
  add_library(${target} SHARED ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${target})
  if(ARG_STARTUP_CHECK)
    target_link_libraries(${target} PRIVATE plugin_frame_startup ${ARG_LIBS})
  else()
    target_link_libraries(${target} PRIVATE plugin_frame ${ARG_LIBS})
  endif()
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--gc-sections -s
                      -Wl,-Map=$<TARGET_FILE_DIR:${target}>/${target}.map)
endfunction()

# rb_add_plugin_without_static_init(TARGET VARIANT)
# A test-only copy of TARGET whose DLL entry point returns at once, so that
# the C runtime never runs the static initialisers before REALPluginMain.
function(rb_add_plugin_without_static_init target variant)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(abs_sources)
  foreach(s ${sources})
    if(IS_ABSOLUTE ${s})
      list(APPEND abs_sources ${s})
    else()
      list(APPEND abs_sources ${source_dir}/${s})
    endif()
  endforeach()
  add_library(${variant} SHARED ${abs_sources} ${PROJECT_SOURCE_DIR}/frame/raw_dll_entry.cpp)
  set_target_properties(${variant} PROPERTIES PREFIX "" OUTPUT_NAME ${variant})
  get_target_property(libs ${target} LINK_LIBRARIES)
  target_link_libraries(${variant} PRIVATE ${libs})
  get_target_property(includes ${target} INCLUDE_DIRECTORIES)
  if(includes)
    target_include_directories(${variant} PRIVATE ${includes})
  endif()
  target_compile_options(${variant} PRIVATE -fno-exceptions -fno-rtti)
  # stdcall names are decorated on i686 only.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(entry RawDllEntry)
  else()
    set(entry _RawDllEntry@12)
  endif()
  target_link_options(${variant} PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--gc-sections
                      -Wl,-e,${entry})
endfunction()
