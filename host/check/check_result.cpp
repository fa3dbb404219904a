#include "check_result.h"

namespace rbcheck {

const char* StatusName(Status status) {
  switch (status) {
    case Status::Passed: return "passed";
    case Status::Failed: return "failed";
    case Status::Crashed: return "crashed";
    case Status::Hung: return "hung";
    case Status::Skipped: return "skipped";
    case Status::Warning: return "warning";
  }
  return "failed";
}

bool ParseStatus(const std::string& name, Status* status) {
  for (Status s : {Status::Passed, Status::Failed, Status::Crashed, Status::Hung, Status::Skipped, Status::Warning}) {
    if (name == StatusName(s)) {
      *status = s;
      return true;
    }
  }
  return false;
}

}  // namespace rbcheck
