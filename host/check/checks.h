// The checks `rbhost check` runs, each with an id, a one-line description
// and the lowest strictness at which it runs, in the order they run.
#pragma once

#include <string>
#include <vector>

namespace rbcheck {

struct CheckInfo {
  std::string id;
  int level;  // the lowest strictness at which it runs
  std::string description;
};

// Every check: one withheld.SERVICE for each host service and one
// nil.SERVICE for each service that makes a string or an object.
const std::vector<CheckInfo>& AllChecks();
const CheckInfo* FindCheck(const std::string& id);

// Does a name given to --only or --skip select `id`? An id, or the part
// before the dot: "withheld" selects every withheld.SERVICE.
bool Matches(const std::string& pattern, const std::string& id);
bool IsKnownPattern(const std::string& pattern);

// The services that make strings and objects, whose nil answers are checked.
const std::vector<std::string>& MakingServices();

}  // namespace rbcheck
