// Side-by-side timing for benchmark programs: two ways of doing the same
// work, measured in alternating rounds in one run, compared by their medians.
//
//   auto c = bench::Compare([&] { plugin call }, [&] { direct call });
//   bench::PrintLine("sysinfo PhysicalRAM", c);
// prints
//   sysinfo PhysicalRAM: ratio 1.08 (plugin 0.123 us, direct 0.114 us, 200000 runs)
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

// "--check": every correctness check, in one short round per figure. CI runs
// the benchmarks so; the figures it prints then mean nothing.
inline bool& CheckOnly() {
  static bool checkOnly = false;
  return checkOnly;
}

inline void ParseArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--check") == 0) CheckOnly() = true;
  }
}

// Failed checks so far; a benchmark exits non-zero when there is any.
inline int& Failures() {
  static int failures = 0;
  return failures;
}

inline void Fail(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::printf("FAILED: ");
  std::vprintf(format, args);
  std::printf("\n");
  std::fflush(stdout);
  va_end(args);
  ++Failures();
}

// Every ledger violation of `host` (a reference released that was not held)
// is a failed check.
template <typename Host>
void FailOnViolations(Host& host) {
  host.SetViolationHandler([](const std::string& message) { Fail("ledger violation: %s", message.c_str()); });
}

// The last word of a benchmark: 0 when every check passed. The line it
// prints tells a test run that the program got to the end.
inline int ExitStatus() {
  if (Failures() != 0) return 1;
  std::printf("all checks passed\n");
  std::fflush(stdout);
  return 0;
}

struct Comparison {
  double pluginMicros = 0;  // median time of one plug-in call
  double directMicros = 0;  // median time of one direct call
  double likeMicros = 0;    // median time of the like-for-like baseline, 0 when there is none
  long runs = 0;            // calls measured on each side
  double Ratio() const { return directMicros > 0 ? pluginMicros / directMicros : 0; }
  double LikeRatio() const { return likeMicros > 0 ? pluginMicros / likeMicros : 0; }
};

struct Rounds {
  int rounds = 21;          // odd, so the median is one round's figure
  int callsPerRound = 1000;
};

inline double Now() {
  static const double microsPerTick = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return 1e6 / static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * microsPerTick;
}

// Microseconds per call of `work`, over `calls` calls.
template <typename Work>
double TimePerCall(Work& work, int calls) {
  double start = Now();
  for (int i = 0; i < calls; ++i) work();
  return (Now() - start) / calls;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One warm-up round of each, then `rounds` rounds alternating which side goes
// first, so that drift (caches, timers, other load) falls on both alike.
template <typename Plugin, typename Direct>
Comparison Compare(Plugin plugin, Direct direct, Rounds r = Rounds()) {
  if (CheckOnly()) r = Rounds{1, std::max(1, r.callsPerRound / 100)};
  TimePerCall(plugin, r.callsPerRound);
  TimePerCall(direct, r.callsPerRound);
  std::vector<double> p, d;
  for (int i = 0; i < r.rounds; ++i) {
    if (i % 2 == 0) {
      p.push_back(TimePerCall(plugin, r.callsPerRound));
      d.push_back(TimePerCall(direct, r.callsPerRound));
    } else {
      d.push_back(TimePerCall(direct, r.callsPerRound));
      p.push_back(TimePerCall(plugin, r.callsPerRound));
    }
  }
  Comparison c;
  c.pluginMicros = Median(p);
  c.directMicros = Median(d);
  c.runs = static_cast<long>(r.rounds) * r.callsPerRound;
  return c;
}

// As Compare, with a third side: the direct call plus the same host service
// calls the plug-in makes (building its string or folder item), so that the
// cost of our test host's strings and objects falls on both sides. The three
// take turns going first in the same rounds, so both ratios share the
// plug-in's figure and its drift.
template <typename Plugin, typename Direct, typename Like>
Comparison CompareLikeForLike(Plugin plugin, Direct direct, Like like, Rounds r = Rounds()) {
  if (CheckOnly()) r = Rounds{1, std::max(1, r.callsPerRound / 100)};
  TimePerCall(plugin, r.callsPerRound);
  TimePerCall(direct, r.callsPerRound);
  TimePerCall(like, r.callsPerRound);
  std::vector<double> p, d, l;
  for (int i = 0; i < r.rounds; ++i) {
    for (int side = 0; side < 3; ++side) {
      switch ((i + side) % 3) {
        case 0: p.push_back(TimePerCall(plugin, r.callsPerRound)); break;
        case 1: d.push_back(TimePerCall(direct, r.callsPerRound)); break;
        default: l.push_back(TimePerCall(like, r.callsPerRound)); break;
      }
    }
  }
  Comparison c;
  c.pluginMicros = Median(p);
  c.directMicros = Median(d);
  c.likeMicros = Median(l);
  c.runs = static_cast<long>(r.rounds) * r.callsPerRound;
  return c;
}

// name: ratio X (plugin A us, direct B us, N runs)
// or, with a like-for-like baseline,
// name: ratio X (plugin A us, direct B us, N runs); like-for-like ratio Y (direct + host services C us)
inline void PrintLine(const char* name, const Comparison& c) {
  std::printf("%s: ratio %.2f (plugin %.3f us, direct %.3f us, %ld runs)", name, c.Ratio(), c.pluginMicros,
              c.directMicros, c.runs);
  if (c.likeMicros > 0)
    std::printf("; like-for-like ratio %.2f (direct + host services %.3f us)", c.LikeRatio(), c.likeMicros);
  std::printf("\n");
  std::fflush(stdout);
}

// Keeps the compiler from dropping a result it sees unused.
template <typename T>
inline void Keep(const T& value) {
  asm volatile("" : : "r"(&value) : "memory");
}

}  // namespace bench
