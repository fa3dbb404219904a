# Writes the benchmark's BASIC programs into a C++ source, each as a raw
# string, so that the executable carries them wherever it runs:
#   cmake -DOUTPUT=programs.cpp -DPROGRAMS="a.rbs;b.rbs" -P embed-programs.cmake
set(text "// Made by embed-programs.cmake from bench/interpreter/programs; do not edit.\n")
string(APPEND text "#include \"programs.h\"\n\nconst BenchProgram kBenchPrograms[] = {\n")
set(count 0)
foreach(file ${PROGRAMS})
  get_filename_component(name ${file} NAME_WE)
  file(READ ${file} source)
  if(source MATCHES "\\)rbs\"")
    message(FATAL_ERROR "${file} holds the raw string's end, )rbs\"")
  endif()
  string(APPEND text "    {\"${name}\", R\"rbs(${source})rbs\"},\n")
  math(EXPR count "${count} + 1")
endforeach()
string(APPEND text "};\nconst int kBenchProgramCount = ${count};\n")
# Rewritten only when it changes, so that a rerun rebuilds nothing.
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
