// Names the call that is running when a checked plug-in crashes or a call
// hangs. In a checking child, the call in flight lives in a block of shared
// memory that the parent made: whatever ends the child (a fault, a hang, the
// plug-in ending the process itself), the parent reads there who was
// running. Run in this process, a crash or hang is a line on standard error.
#pragma once

#include <windows.h>

#include <string>

namespace rbcheck {

// The call in flight, as the parent reads it after the child has gone.
// Plain storage: written without allocating, since the heap may be what is
// broken.
struct CallInFlight {
  enum Ending : LONG { kRunning = 0, kCrashed = 1, kHung = 2 };
  volatile LONG active;
  volatile LONG index;          // the member's place in the list, or -1
  volatile LONG ending;         // Ending
  volatile DWORD exceptionCode; // when crashed by an exception
  volatile ULONG_PTR faultAddress;
  volatile LONG stackOverflow;  // the fault was the stack running out
  char id[128];
  char member[512];
  char arguments[1024];
  char conditions[512];
};

// "access violation", "stack overflow"... with the code, for a reader.
std::string ExceptionText(DWORD code);
// Why a process ended by itself, from its exit code: "a C++ exception
// escaped (abort)", "ExitProcess(7)"...
std::string ExitText(DWORD exitCode);
// What ended a checking child, from its last call in flight and exit code.
std::string EndingText(const CallInFlight& call, DWORD exitCode, unsigned hangLimitMs);

// A block of shared memory for one child's call in flight, made by the
// parent; the child opens it by name.
class InFlightBlock {
 public:
  InFlightBlock();
  ~InFlightBlock();
  InFlightBlock(const InFlightBlock&) = delete;
  InFlightBlock& operator=(const InFlightBlock&) = delete;
  const std::string& name() const { return name_; }
  const CallInFlight* call() const { return view_; }

 private:
  std::string name_;
  HANDLE mapping_ = nullptr;
  CallInFlight* view_ = nullptr;
};

class CallGuard {
 public:
  static constexpr unsigned kDefaultHangLimitMs = 20000;
  // In this process: a crash or hang is a line on standard error. In a
  // child: the block the parent named is where the call in flight goes
  // (false when it cannot be opened).
  static void ConfigureText(const std::string& checkId, unsigned hangLimitMs);
  static bool ConfigureChild(const std::string& checkId, unsigned hangLimitMs, const std::string& blockName);
  static void SetHangLimit(unsigned ms);

  CallGuard();
  ~CallGuard();
  CallGuard(const CallGuard&) = delete;
  CallGuard& operator=(const CallGuard&) = delete;

  // `index`: the member's place in the list being checked, so that a later
  // attempt can leave out the member that ended this one.
  void Enter(const std::string& member, const std::string& arguments, const std::string& conditions,
             int index = -1);
  void Leave();

  // While on, a fault in a call is reported even where something would
  // handle it: the system's loader swallows faults of a library's static
  // destructors during unloading.
  static void CatchHandledFaults(bool on);
};

}  // namespace rbcheck
