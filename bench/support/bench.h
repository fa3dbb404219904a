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
#include <cstdio>
#include <vector>

namespace bench {

struct Comparison {
  double pluginMicros = 0;  // median time of one plug-in call
  double directMicros = 0;  // median time of one direct call
  long runs = 0;            // calls measured on each side
  double Ratio() const { return directMicros > 0 ? pluginMicros / directMicros : 0; }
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

// name: ratio X (plugin A us, direct B us, N runs)
inline void PrintLine(const char* name, const Comparison& c) {
  std::printf("%s: ratio %.2f (plugin %.3f us, direct %.3f us, %ld runs)\n", name, c.Ratio(), c.pluginMicros,
              c.directMicros, c.runs);
  std::fflush(stdout);
}

// Keeps the compiler from dropping a result it sees unused.
template <typename T>
inline void Keep(const T& value) {
  asm volatile("" : : "r"(&value) : "memory");
}

}  // namespace bench
