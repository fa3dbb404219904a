// The benchmark's BASIC programs (bench/interpreter/programs/NAME.rbs),
// carried in the executable.
#pragma once

struct BenchProgram {
  const char* name;
  const char* source;
};

extern const BenchProgram kBenchPrograms[];
extern const int kBenchProgramCount;
