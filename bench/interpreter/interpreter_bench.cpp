// A BASIC loop of 1,000,000 iterations doing integer arithmetic, with one
// string concatenation every 1,000 iterations, run by rbhost's interpreter
// (parsing and checking included) beside the same loop in C++. The
// interpreter's figure is the time of one whole run; it fails at a second,
// far beyond any machine's figure.
#include <cstdint>
#include <cstdio>
#include <string>

#include "bench.h"
#include "interpreter.h"
#include "host.h"

namespace {

const char kProgram[] =
    "Dim total As Integer\n"
    "Dim s As String\n"
    "For i As Integer = 1 To 1000000\n"
    "  total = total + i * 3 - (i Mod 7)\n"
    "  If i Mod 1000 = 0 Then s = s + \"x\"\n"
    "Next\n"
    "Print total, Len(s)\n";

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

}  // namespace

int main(int argc, char** argv) {
  bench::ParseArguments(argc, argv);
  rbhost::Host host;
  std::string printed, error;
  auto interpreter = [&] {
    printed.clear();
    if (!basic::RunProgram(host, kProgram, [&](const std::string& line) { printed = line; }, &error)) {
      std::printf("interpreter: %s\n", error.c_str());
      std::exit(1);
    }
  };
  std::string expected;
  auto direct = [&] { expected = Direct(); };
  bench::Rounds rounds;
  rounds.rounds = 5;
  rounds.callsPerRound = 1;
  bench::Comparison c = bench::Compare(interpreter, direct, rounds);
  if (printed != expected) bench::Fail("interpreter printed \"%s\", C++ \"%s\"", printed.c_str(), expected.c_str());
  if (host.LiveReferences() != 0) bench::Fail("%d references still held", host.LiveReferences());
  std::printf("interpreter 1M-iteration loop: ratio %.1f (interpreter %.0f us, direct %.0f us, %ld runs)\n", c.Ratio(),
              c.pluginMicros, c.directMicros, c.runs);
  std::printf("interpreter 1M-iteration loop: %.0f ms (goal: under 1000 ms)\n", c.pluginMicros / 1000);
  // The speed goal holds for real runs only; a --check run is too short to time.
  if (!bench::CheckOnly() && c.pluginMicros >= 1e6) bench::Fail("the loop took %.0f ms", c.pluginMicros / 1000);
  return bench::ExitStatus();
}
