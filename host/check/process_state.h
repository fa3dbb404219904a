// The process a plug-in lives in: what a member's call may not leave
// changed for the host and the members called after it (current folder,
// environment, floating-point control, error modes, the unhandled-exception
// filter, the thread's COM apartment, locales, standard handles), threads it
// leaves running, and the bytes of the host strings lent to it.
#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "host.h"

namespace rbcheck {

struct ProcessState {
  std::string folder;
  // By upper-cased name: name as written, value. TMP and TEMP (the checker's
  // own) and the per-drive "=C:" entries (the current folder's) left out.
  std::map<std::string, std::pair<std::string, std::string>> environment;
  unsigned x87 = 0;    // control word: exception masks, precision, rounding, infinity
  unsigned mxcsr = 0;  // control bits: exception masks, rounding, flush to zero, denormals are zero
  UINT errorMode = 0;
  bool hasThreadErrorMode = false;
  DWORD threadErrorMode = 0;
  void* exceptionFilter = nullptr;
  int apartment = -1;  // APTTYPE, or -1 when COM is not initialised on this thread
  bool knowsApartment = false;
  std::string crtLocale;  // setlocale(LC_ALL, NULL) of the shared msvcrt
  std::string decimalPoint;
  LCID threadLocale = 0;
  HANDLE standard[3] = {};  // input, output, error
  bool standardOpen[3] = {};

  static ProcessState Capture();
};

// Each difference as a sentence for a report: "left the current folder
// changed: C:\x -> C:\y".
std::vector<std::string> Changes(const ProcessState& before, const ProcessState& after);

// Puts back what differs: a standard handle that was closed is replaced by
// one of the NUL device, so that the next call is held to the same rule.
void Restore(const ProcessState& before, const ProcessState& after);

// The module whose image holds `address`; null when none does.
HMODULE ModuleOf(const void* address);

// Ids of this process's threads.
std::set<DWORD> ThreadIds();

// Where a thread starts, as "module+0xoffset"; its module in *module.
std::string ThreadStart(DWORD id, HMODULE* module);

// A thread the plug-in owns: it starts in the plug-in's image or in the C
// runtime's thread start (what _beginthread gives). Threads that a system
// library starts for its own work (winmm's, the thread pool's) are that
// library's.
bool PluginsThread(HMODULE startModule, HMODULE plugin);

// For a check's duration the standard handles are duplicates of the
// process's own (the NUL device where there is none), so that a plug-in
// that closes one closes ours, not the pipe the check reports through.
class OwnStandardHandles {
 public:
  OwnStandardHandles();
  ~OwnStandardHandles();
  OwnStandardHandles(const OwnStandardHandles&) = delete;
  OwnStandardHandles& operator=(const OwnStandardHandles&) = delete;

 private:
  HANDLE original_[3] = {};
};

// Around one call: the process's state and the bytes of every string
// argument before, what changed after, put back.
class ProcessWatch {
 public:
  // `state`: compare the process's state and threads too, not only the
  // string arguments.
  ProcessWatch(rbhost::Host& host, const std::vector<rbhost::Value>& args, bool state, HMODULE plugin);
  // What the call left changed, each a failure; threads it left running, a
  // warning (in *threads).
  std::vector<std::string> Changes(std::vector<std::string>* threads);
  bool StartedThreads() const { return startedThreads_; }

 private:
  struct Lent {
    size_t index;
    HostString string;
    const char* storage;
    std::string bytes;
  };
  rbhost::Host& host_;
  bool state_;
  HMODULE plugin_;
  std::vector<Lent> lent_;
  ProcessState before_;
  std::set<DWORD> threads_;
  bool startedThreads_ = false;
};

}  // namespace rbcheck
