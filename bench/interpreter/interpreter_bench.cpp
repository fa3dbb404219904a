// The interpreter on programs that stand for what BASIC programs do
// (programs/NAME.rbs, carried in the executable): a loop of Integer
// arithmetic, recursive calls, method calls, strings, arrays and Variants.
// Each prints its result, then the microseconds its work took as it
// measures them itself; its header's "' prints:" line is the result it
// must print.
//
//   interpreter_bench             each program's median time over 5 runs,
//                                 and the loop beside the same loop in C++
//   interpreter_bench --check     each program once, its result checked
//   interpreter_bench --run NAME  one program once, its lines printed; under
//                                 callgrind only that run is counted
//                                 (compare.sh)
//
// The loop's figure is the time of one whole run (parsing and checking
// included); it fails at a second, far beyond any machine's figure.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench.h"
#include "host.h"
#include "interpreter.h"
#include "programs.h"

// Valgrind's client requests, where the build found its headers (bench.h's
// folder of them), so that callgrind counts a program's run alone.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

namespace {

// The loop program's work in C++.
std::string Direct() {
  volatile int32_t limit = 1000000;
  uint32_t total = 0;
  std::string s;
  for (int32_t i = 1; i <= limit; ++i) {
    total = total + static_cast<uint32_t>(i) * 3 - static_cast<uint32_t>(i % 7);
    if (i % 1000 == 0) s += "x";
  }
  return std::to_string(static_cast<int32_t>(total)) + "\t" + std::to_string(s.size());
}

// The result line a program's header promises, after "' prints: ".
std::string Expected(const BenchProgram& p) {
  const char* at = std::strstr(p.source, "' prints: ");
  if (!at) return {};
  at += std::strlen("' prints: ");
  return std::string(at, std::strcspn(at, "\r\n"));
}

struct Output {
  std::vector<std::string> lines;
  std::string error;
  bool ran = false;
};

Output Run(rbhost::Host& host, const BenchProgram& p) {
  Output out;
  auto print = [&](const std::string& line) { out.lines.push_back(line); };
  CALLGRIND_START_INSTRUMENTATION;
  out.ran = basic::RunProgram(host, p.source, print, &out.error);
  CALLGRIND_STOP_INSTRUMENTATION;
  return out;
}

// The program's own figure for its work, in microseconds; negative when it
// printed none or the wrong result.
double Checked(const BenchProgram& p, const Output& out) {
  if (!out.ran) {
    bench::Fail("%s: %s", p.name, out.error.c_str());
    return -1;
  }
  std::string expected = Expected(p);
  if (expected.empty() || out.lines.size() != 2 || out.lines[0] != expected ||
      out.lines[1].compare(0, 11, "elapsed_us\t") != 0) {
    bench::Fail("%s printed \"%s\", expected \"%s\" and its time", p.name, out.lines.empty() ? "" : out.lines[0].c_str(),
                expected.c_str());
    return -1;
  }
  return std::atof(out.lines[1].c_str() + 11);
}

const BenchProgram* Find(const char* name) {
  for (int i = 0; i < kBenchProgramCount; ++i) {
    if (std::strcmp(kBenchPrograms[i].name, name) == 0) return &kBenchPrograms[i];
  }
  return nullptr;
}

// --run NAME: what the program prints, for compare.sh to read.
int RunOne(const char* name) {
  const BenchProgram* p = Find(name);
  if (!p) {
    std::fprintf(stderr, "interpreter_bench: no program %s\n", name);
    return 2;
  }
  rbhost::Host host;
  Output out = Run(host, *p);
  for (const auto& line : out.lines) std::printf("%s\n", line.c_str());
  if (!out.ran) {
    std::fprintf(stderr, "%s: %s\n", p->name, out.error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--run") == 0) return RunOne(argv[i + 1]);
  }
  bench::ParseArguments(argc, argv);
  rbhost::Host host;
  bench::WatchHost(host);

  const BenchProgram* loop = Find("loop");
  std::string printed;
  auto interpreter = [&] {
    Output out = Run(host, *loop);
    if (!out.ran) {
      std::printf("interpreter: %s\n", out.error.c_str());
      std::exit(1);
    }
    printed = out.lines.empty() ? "" : out.lines[0];
  };
  std::string expected;
  auto direct = [&] { expected = Direct(); };
  bench::Rounds rounds;
  rounds.rounds = 5;
  rounds.callsPerRound = 1;
  bench::Comparison c = bench::Compare(interpreter, direct, rounds);
  if (printed != expected) bench::Fail("interpreter printed \"%s\", C++ \"%s\"", printed.c_str(), expected.c_str());
  // Counted, or for tools: the loop's figure as every benchmark gives it.
  if (bench::CountCalls() > 0 || bench::Settings().json) bench::PrintLine("interpreter 1M-iteration loop", c);
  if (bench::CountCalls() > 0) return bench::ExitStatus();
  std::printf("interpreter 1M-iteration loop: ratio %.1f (interpreter %.0f us, direct %.0f us, %ld runs)\n", c.Ratio(),
              c.pluginMicros, c.directMicros, c.runs);
  // Each program's own figure, as the lines under the loop's.
  int runs = bench::CheckOnly() ? 1 : 5;
  for (int i = 0; i < kBenchProgramCount; ++i) {
    const BenchProgram& p = kBenchPrograms[i];
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
      double t = Checked(p, Run(host, p));
      if (t < 0) break;
      times.push_back(t);
    }
    if (!times.empty()) std::printf("  %s: %.1f ms (median of %d runs)\n", p.name, bench::Median(times) / 1000, runs);
  }
  if (host.LiveReferences() != 0) bench::Fail("%d references still held", host.LiveReferences());
  std::printf("interpreter 1M-iteration loop: %.0f ms (goal: under 1000 ms)\n", c.pluginMicros / 1000);
  // The speed goal holds for real runs only; a --check run is too short to time.
  if (!bench::CheckOnly() && c.pluginMicros >= 1e6) bench::Fail("the loop took %.0f ms", c.pluginMicros / 1000);
  return bench::ExitStatus();
}
