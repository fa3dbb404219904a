// What a check found: one result per check that passed, was skipped or
// warned, and one per member a failing check blames.
#pragma once

#include <functional>
#include <string>

namespace rbcheck {

enum class Status { Passed, Failed, Crashed, Hung, Skipped, Warning };

// "passed", "failed", "crashed", "hung", "skipped", "warning".
const char* StatusName(Status status);
bool ParseStatus(const std::string& name, Status* status);
// Failed, crashed or hung: what makes a run fail.
inline bool IsFailure(Status s) { return s == Status::Failed || s == Status::Crashed || s == Status::Hung; }

struct CheckResult {
  std::string id;         // the check: "members", "withheld.REALBuildString"...
  Status status = Status::Passed;
  std::string member;     // as BASIC code writes it, or "" for the plug-in as a whole
  std::string arguments;  // of the call that failed, as a reader would write them
  std::string message;
  long long ms = 0;       // the check's time, on its passed or skipped line
  std::string output;     // what the plug-in and the processes it started wrote during the check
};

// Where results go, as they are found.
using Sink = std::function<void(const CheckResult&)>;

}  // namespace rbcheck
