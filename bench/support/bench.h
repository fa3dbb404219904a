// Side-by-side timing for benchmark programs: two ways of doing the same
// work, measured in alternating rounds in one run, compared by their medians.
//
//   auto c = bench::Compare([&] { plugin call }, [&] { direct call });
//   bench::PrintLine("sysinfo PhysicalRAM", c);
// prints
//   sysinfo PhysicalRAM: ratio 1.08 (plugin 0.123 us, direct 0.114 us, 200000 runs)
//
// Options every benchmark program takes (ParseArguments removes them):
//   --check            every correctness check, in one short round per figure
//   --count N          count each side's cost over N calls instead of timing
//                      it (counting.h); a figure counts at most as many calls
//                      as it times in one round
//   --request-types    with --count, the requests and Win32 calls by name
//   --format json      the figures as one JSON document on standard output;
//                      everything else the program prints goes to standard
//                      error
#pragma once

#include <windows.h>
#include <io.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "counting.h"

namespace bench {

struct Options {
  bool check = false;
  long count = 0;  // 0: timing
  bool requestTypes = false;
  bool json = false;
  int jsonOutput = -1;  // the real standard output, in JSON mode
};

inline Options& Settings() {
  static Options options;
  return options;
}

// "--check": CI runs the benchmarks so; the figures then mean nothing.
inline bool CheckOnly() { return Settings().check; }
inline long CountCalls() { return Settings().count; }

// The figures so far, for --format json.
inline nlohmann::ordered_json& JsonFigures() {
  static nlohmann::ordered_json figures = nlohmann::ordered_json::array();
  return figures;
}

// Takes the options out of argv and returns the new argc, so that a
// program's own arguments are where they were without them.
inline int ParseArguments(int argc, char** argv) {
  Options& o = Settings();
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--check") == 0) {
      o.check = true;
    } else if (std::strcmp(argv[i], "--request-types") == 0) {
      o.requestTypes = true;
    } else if (std::strcmp(argv[i], "--count") == 0) {
      const char* calls = i + 1 < argc ? argv[++i] : "";
      o.count = std::atol(calls);
      if (o.count <= 0) {
        std::fprintf(stderr, "--count wants a number of calls above 0, not \"%s\"\n", calls);
        std::exit(2);
      }
    } else if (std::strcmp(argv[i], "--format") == 0) {
      const char* format = i + 1 < argc ? argv[++i] : "";
      if (std::strcmp(format, "json") != 0 && std::strcmp(format, "text") != 0) {
        std::fprintf(stderr, "--format wants json or text, not \"%s\"\n", format);
        std::exit(2);
      }
      o.json = std::strcmp(format, "json") == 0;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argv[kept] = nullptr;
  if (o.json) {
    std::fflush(stdout);
    o.jsonOutput = _dup(1);
    _dup2(2, 1);
  }
  if (o.count > 0) {
    CountCallsOf(GetModuleHandleA(nullptr));
    // The trace stays open from here on, and the first named-object request
    // (a marker) opens Windows' folder of named objects for good: both
    // before any handle count a program takes around its figures.
    detail::Trace().Available();
    detail::Marker(0, "start", "ready");
  }
  return kept;
}

// In a counting run, counts the Win32 calls of the plug-in `dll` (loaded).
inline void CountCallsIn(const char* dll) {
  if (CountCalls() > 0) CountCallsOf(GetModuleHandleA(dll));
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
// is a failed check, and its service calls are counted.
template <typename Host>
void WatchHost(Host& host) {
  host.SetViolationHandler([](const std::string& message) { Fail("ledger violation: %s", message.c_str()); });
  ServiceCalls() = [&host] { return static_cast<long>(host.TotalServiceCalls()); };
}

// The last word of a benchmark: 0 when every check passed. The line it
// prints tells a test run that the program got to the end.
inline int ExitStatus() {
  if (Settings().json) {
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string program(self, n);
    program = program.substr(program.find_last_of("\\/") + 1);
    if (program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0) program.resize(program.size() - 4);
    nlohmann::ordered_json document;
    document["program"] = program;
    document["build"] = sizeof(void*) == 8 ? "x86_64" : "i686";
    document["mode"] = CountCalls() > 0 ? "count" : "time";
    document["figures"] = JsonFigures();
    document["checksPassed"] = Failures() == 0;
    const std::string text = document.dump(2) + "\n";
    _write(Settings().jsonOutput, text.data(), static_cast<unsigned>(text.size()));
  }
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
  Counts counts;            // with --count, in place of the times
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
// Counting mode: each side's calls counted once (counting.h).
inline int NextFigure() {
  static int figure = 0;
  return ++figure;
}

template <typename Plugin, typename Direct>
Comparison Compare(Plugin plugin, Direct direct, Rounds r = Rounds()) {
  if (CountCalls() > 0) {
    Comparison c;
    c.counts.calls = std::min<long>(CountCalls(), r.callsPerRound);
    c.counts.figure = NextFigure();
    c.counts.plugin = CountSide(plugin, c.counts.calls, c.counts.figure, "plugin");
    c.counts.direct = CountSide(direct, c.counts.calls, c.counts.figure, "direct");
    return c;
  }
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
  if (CountCalls() > 0) {
    Comparison c = Compare(plugin, direct, r);
    c.counts.hasLike = true;
    c.counts.like = CountSide(like, c.counts.calls, c.counts.figure, "like");
    return c;
  }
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

namespace detail {

// A count per call: whole where it divides, else to two places.
inline std::string PerCall(long long total, long calls) {
  char text[32];
  if (total % calls == 0) std::snprintf(text, sizeof text, "%lld", total / calls);
  else std::snprintf(text, sizeof text, "%.2f", static_cast<double>(total) / calls);
  return text;
}

inline void PrintSide(const char* side, const SideCounts& s, long calls) {
  std::string line = std::string("  ") + side + ":";
  auto add = [&](long long total, const char* what) {
    line += " " + (total < 0 ? std::string("-") : PerCall(total, calls)) + " " + what + ",";
  };
  add(s.requests, "requests");
  add(s.win32, "Win32 calls");
  add(s.services, "host services");
  add(s.instructions, "instructions");
  line.pop_back();
  std::printf("%s\n", line.c_str());
  if (Settings().requestTypes) {
    auto list = [&](const char* what, const std::map<std::string, long>& counts) {
      std::string text;
      for (const auto& [name, n] : counts) text += (text.empty() ? "" : ", ") + name + " " + PerCall(n, calls);
      if (!text.empty()) std::printf("    %s: %s\n", what, text.c_str());
    };
    list("requests", s.requestTypes);
    list("Win32", s.win32Functions);
  }
}

inline nlohmann::ordered_json SideJson(const SideCounts& s) {
  auto count = [](long long n) { return n < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(n); };
  nlohmann::ordered_json j;
  j["requests"] = count(s.requests);
  j["win32"] = count(s.win32);
  j["services"] = count(s.services);
  j["instructions"] = count(s.instructions);
  if (Settings().requestTypes) {
    j["requestTypes"] = s.requestTypes;
    j["win32Functions"] = s.win32Functions;
  }
  return j;
}

// One figure's counts, per call on the lines after its name:
//   name: counts per call over N calls
//     plugin: 6 requests, 9 Win32 calls, 2 host services, 5120 instructions
//     direct: ...
//     like-for-like: ...
// A count not taken shows as "-".
inline void PrintCounts(const char* name, const Counts& c) {
  if (Settings().json) {
    nlohmann::ordered_json figure;
    figure["name"] = name;
    figure["calls"] = c.calls;
    figure["plugin"] = SideJson(c.plugin);
    figure["direct"] = SideJson(c.direct);
    if (c.hasLike) figure["like"] = SideJson(c.like);
    JsonFigures().push_back(figure);
    return;
  }
  std::printf("%s: counts per call over %ld calls\n", name, c.calls);
  PrintSide("plugin", c.plugin, c.calls);
  PrintSide("direct", c.direct, c.calls);
  if (c.hasLike) PrintSide("like-for-like", c.like, c.calls);
  std::fflush(stdout);
}

}  // namespace detail

// name: ratio X (plugin A us, direct B us, N runs)
// or, with a like-for-like baseline,
// name: ratio X (plugin A us, direct B us, N runs); like-for-like ratio Y (direct + host services C us)
// With --count, the counts instead (detail::PrintCounts).
inline void PrintLine(const char* name, const Comparison& c) {
  if (c.counts.calls > 0) return detail::PrintCounts(name, c.counts);
  if (Settings().json) {
    nlohmann::ordered_json figure;
    figure["name"] = name;
    figure["runs"] = c.runs;
    figure["ratio"] = c.Ratio();
    figure["micros"] = {{"plugin", c.pluginMicros}, {"direct", c.directMicros}};
    if (c.likeMicros > 0) {
      figure["likeRatio"] = c.LikeRatio();
      figure["micros"]["like"] = c.likeMicros;
    }
    JsonFigures().push_back(figure);
    return;
  }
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
