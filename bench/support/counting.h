// Counting mode (`--count N`): instead of timing a figure's sides, each side
// makes N calls once, and what those calls cost is counted, not timed:
//   requests      wineserver requests made by this thread, read from the
//                 server's own trace (`wineserver -d1`, its file named by
//                 RB_BENCH_TRACE); the calls are fenced by two marker
//                 requests, since Wine's own processes and threads write to
//                 the same trace at any time
//   Win32 calls   calls through the import tables of this program and of the
//                 plug-ins it loaded (win32_call_counter.h), the C runtime's
//                 functions left out
//   host services calls the host's ledger counts (bench::WatchHost)
//   instructions  under valgrind's callgrind only (`--instr-atstart=no`,
//                 RB_BENCH_CALLGRIND naming the folder of its output files):
//                 exactly the N calls, by client requests around them
// A count that was not taken is -1. Each side first makes N calls unmeasured,
// so that what happens once (a DLL loaded, a cache filled) stays outside.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>

// valgrind's client requests assume a long holds a pointer, which is not so
// on 64-bit Windows: the x86_64 test build counts no instructions.
#if __has_include(<valgrind/callgrind.h>) && !defined(_WIN64)
#include <valgrind/callgrind.h>
#define RB_BENCH_HAS_CALLGRIND 1
#else
#define RB_BENCH_HAS_CALLGRIND 0
#endif

#include "win32_call_counter.h"

namespace bench {

struct SideCounts {
  long requests = -1;
  std::map<std::string, long> requestTypes;
  long win32 = -1;
  std::map<std::string, long> win32Functions;
  long services = -1;
  long long instructions = -1;
};

// What one figure's sides cost over `calls` calls each.
struct Counts {
  long calls = 0;  // 0: the figure was not counted
  int figure = 0;  // its number in this run, which names its markers
  SideCounts plugin, direct, like;
  bool hasLike = false;
};

// The host's service calls so far; set by WatchHost.
inline std::function<long()>& ServiceCalls() {
  static std::function<long()> count;
  return count;
}

// Whether counting thunks are attached: to this program at the start of a
// counting run, and to each plug-in it loads (bench::CountCallsIn).
inline bool& CountingWin32Calls() {
  static bool counting = false;
  return counting;
}

// In a counting run, counts the Win32 calls of `module` from now on.
inline void CountCallsOf(HMODULE module) {
  std::string error;
  if (module != nullptr && win32_calls::Attach(module, &error)) {
    CountingWin32Calls() = true;
  } else {
    std::fprintf(stderr, "cannot count the Win32 calls of a module: %s\n", error.c_str());
    std::exit(2);
  }
}

namespace detail {

inline std::string Getenv(const char* name) {
  char value[1024];
  const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

// One marker request: a named event that does not exist, asked for by name,
// so the server's trace shows the name on this thread's line.
inline std::string MarkerName(int figure, const char* side, const char* edge) {
  return "rbbench:" + std::to_string(GetCurrentProcessId()) + ":" + std::to_string(figure) + ":" + side + ":" + edge;
}

inline void Marker(int figure, const char* side, const char* edge) {
  if (HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, MarkerName(figure, side, edge).c_str())) CloseHandle(event);
}

// Reads the server's trace as it grows and counts, for each pair of markers
// of this process, the requests this thread made between them.
class TraceCounter {
 public:
  bool Available() {
    if (!opened_) {
      opened_ = true;
      const std::string path = Getenv("RB_BENCH_TRACE");
      if (!path.empty())
        file_ = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    return file_ != INVALID_HANDLE_VALUE;
  }

  // The requests between the markers of `figure`'s `side`; false when the
  // trace does not hold both.
  bool Take(int figure, const char* side, SideCounts& counts) {
    if (!Available()) return false;
    ReadNew();
    auto found = done_.find(Key(figure, side));
    if (found == done_.end()) return false;
    counts.requests = found->second.total;
    counts.requestTypes = found->second.types;
    done_.erase(found);
    return true;
  }

 private:
  struct Tally {
    long total = 0;
    std::map<std::string, long> types;
  };

  static std::string Key(int figure, const char* side) { return std::to_string(figure) + ":" + side; }

  void ReadNew() {
    if (thread_.empty()) {
      char thread[16];
      std::snprintf(thread, sizeof thread, "%04lx: ", GetCurrentThreadId());
      thread_ = thread;
      marker_ = "name=L\"rbbench:" + std::to_string(GetCurrentProcessId()) + ":";
    }
    char buffer[1 << 16];
    DWORD n = 0;
    while (ReadFile(file_, buffer, sizeof buffer, &n, nullptr) && n > 0) {
      pending_.append(buffer, n);
      size_t start = 0, end;
      while ((end = pending_.find('\n', start)) != std::string::npos) {
        // Most lines are other threads': passed over without a copy.
        if (pending_.compare(start, thread_.size(), thread_) == 0) Line(pending_.substr(start, end - start));
        start = end + 1;
      }
      pending_.erase(0, start);
    }
  }

  // "0024: open_key( parent=0028, ... )" is a request of thread 0x24;
  // "0024: open_key() = 0 { ... }" its reply, "0024: *fd* ..." neither.
  void Line(const std::string& line) {
    const size_t nameStart = thread_.size();
    const size_t open = line.find("( ", nameStart);
    if (open == std::string::npos) return;
    const std::string request = line.substr(nameStart, open - nameStart);
    if (request.empty() || request.find_first_not_of("abcdefghijklmnopqrstuvwxyz_0123456789") != std::string::npos)
      return;
    const size_t marker = line.find(marker_);
    if (marker != std::string::npos) {
      const size_t keyStart = marker + marker_.size();
      const size_t quote = line.find('"', keyStart);
      const std::string key = line.substr(keyStart, quote - keyStart);  // figure:side:edge
      const size_t edge = key.rfind(':');
      if (key.compare(edge + 1, std::string::npos, "begin") == 0) {
        open_ = key.substr(0, edge);
        current_ = Tally();
      } else if (key.substr(0, edge) == open_) {
        done_[open_] = current_;
        open_.clear();
      }
      return;
    }
    if (open_.empty()) return;
    ++current_.total;
    ++current_.types[request];
  }

  bool opened_ = false;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  std::string thread_;  // this thread's prefix on a line, "0024: "
  std::string marker_;  // what names this process's markers
  std::string pending_;
  std::string open_;  // the markers now open, "figure:side"
  Tally current_;
  std::map<std::string, Tally> done_;
};

inline TraceCounter& Trace() {
  static TraceCounter trace;
  return trace;
}

#if RB_BENCH_HAS_CALLGRIND
// The instructions of the dump this process made as its `dump`-th, named
// `name`: callgrind writes it to "<folder>\<base>.<pid>.<dump>".
inline long long DumpedInstructions(int dump, const std::string& name) {
  const std::string folder = Getenv("RB_BENCH_CALLGRIND");
  if (folder.empty()) return -1;
  WIN32_FIND_DATAA found;
  const std::string pattern = folder + "\\*." + std::to_string(dump);
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return -1;
  long long instructions = -1;
  do {
    FILE* f = std::fopen((folder + "\\" + found.cFileName).c_str(), "r");
    if (!f) continue;
    char line[512];
    bool ours = false;
    while (std::fgets(line, sizeof line, f)) {
      if (std::strncmp(line, "desc: Trigger: Client Request: ", 31) == 0)
        ours = std::strncmp(line + 31, name.c_str(), name.size()) == 0 && line[31 + name.size()] == '\n';
      if (ours && std::strncmp(line, "totals: ", 8) == 0) instructions = std::atoll(line + 8);
    }
    std::fclose(f);
  } while (instructions < 0 && FindNextFileA(search, &found));
  FindClose(search);
  return instructions;
}
#endif

// Instructions callgrind counts between Start and Stop, read from the dump
// Stop makes once the counted stretch is over (reading the file is Win32
// work of its own), less what an empty Start/Stop pair costs; -1 when not
// under callgrind.
class InstructionCounter {
 public:
  void Start() {
#if RB_BENCH_HAS_CALLGRIND
    if (!RUNNING_ON_VALGRIND) return;
    CALLGRIND_ZERO_STATS;
    CALLGRIND_START_INSTRUMENTATION;
#endif
  }
  void Stop(const std::string& name) {
#if RB_BENCH_HAS_CALLGRIND
    if (!RUNNING_ON_VALGRIND) return;
    CALLGRIND_STOP_INSTRUMENTATION;
    CALLGRIND_DUMP_STATS_AT(name.c_str());
    ++dumps_;
#else
    (void)name;
#endif
  }
  // The count of the last Stop, named `name`.
  long long Read(const std::string& name) {
#if RB_BENCH_HAS_CALLGRIND
    if (!RUNNING_ON_VALGRIND) return -1;
    const long long total = DumpedInstructions(dumps_, name);
    if (overhead_ < 0) {
      Start();
      Stop("rbbench:empty");
      overhead_ = std::max(0LL, DumpedInstructions(dumps_, "rbbench:empty"));
    }
    return total < 0 ? -1 : std::max(0LL, total - overhead_);
#else
    (void)name;
    return -1;
#endif
  }

 private:
  int dumps_ = 0;
  long long overhead_ = -1;
};

inline InstructionCounter& Instructions() {
  static InstructionCounter counter;
  return counter;
}

}  // namespace detail

// Makes `calls` calls of `work` twice: once unmeasured, once counted.
template <typename Work>
SideCounts CountSide(Work& work, long calls, int figure, const char* side) {
  for (long i = 0; i < calls; ++i) work();
  SideCounts c;
  // Named before the counted stretch: naming asks Windows for the process id.
  const std::string dumpName = detail::MarkerName(figure, side, "calls");
  detail::Marker(figure, side, "begin");
  const win32_calls::Tally win32Before = win32_calls::Take();
  const long servicesBefore = ServiceCalls() ? ServiceCalls()() : -1;
  detail::Instructions().Start();
  for (long i = 0; i < calls; ++i) work();
  detail::Instructions().Stop(dumpName);
  const long servicesAfter = ServiceCalls() ? ServiceCalls()() : -1;
  const win32_calls::Tally win32 = win32_calls::Take() - win32Before;
  detail::Marker(figure, side, "end");
  c.instructions = detail::Instructions().Read(dumpName);
  if (servicesBefore >= 0) c.services = servicesAfter - servicesBefore;
  if (CountingWin32Calls()) {
    c.win32 = static_cast<long>(win32.Win32());
    for (const win32_calls::Count& k : win32.counts) {
      if (k.kind == win32_calls::Kind::kWin32) c.win32Functions[k.dll + "!" + k.function] += static_cast<long>(k.calls);
    }
  }
  detail::Trace().Take(figure, side, c);
  return c;
}

}  // namespace bench
