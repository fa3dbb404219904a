// Names the call that is running when a checked plug-in crashes or a call
// hangs: a crash is reported before the process ends, and a call that runs
// longer than the limit is reported and the process ended. The report is a
// line for a person, or a result line for the process that runs the checks.
#pragma once

#include <string>

namespace rbcheck {

class CallGuard {
 public:
  static constexpr unsigned kDefaultHangLimitMs = 20000;
  enum class Report { Text, ResultLine };
  // What the guard reports and under which check id; the per-call limit.
  static void Configure(Report report, const std::string& checkId, unsigned hangLimitMs);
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

// The prefix of a result line among whatever else a checked process
// writes; the line carries one result or fact as JSON.
inline constexpr char kResultLinePrefix[] = "@rbcheck ";

}  // namespace rbcheck
