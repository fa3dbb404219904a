// The checks `rbhost check` runs, in the order they run: each one value
// with its id, the lowest strictness at which it runs, a one-line
// description, the services it concerns and the function that runs it.
#pragma once

#include <string>
#include <vector>

#include "check_result.h"
#include "service.h"

namespace rbcheck {

struct CheckRun;
struct Facts;

// Runs one check in this process, reading and adding to the facts, and
// sends its results to the sink.
using CheckFunction = void (*)(const CheckRun& run, Facts& facts, const Sink& sink);

struct Check {
  std::string id;
  int level;  // the lowest strictness at which it runs
  std::string description;
  // The services a host takes away for it (withheld.*, nil.*): it is
  // skipped for a plug-in that asks for none of them.
  std::vector<rbhost::Service> services;
  CheckFunction run = nullptr;  // null for records, which load reports
  // Made from what earlier checks learnt, without calling the plug-in: run
  // in the process that runs the checks.
  bool fromFacts = false;
};

// Every check: one withheld.SERVICE for each host service and one
// nil.SERVICE for each service that makes a string or an object.
const std::vector<Check>& AllChecks();
const Check* FindCheck(const std::string& id);

// Does a name given to --only or --skip select `id`? An id, or the part
// before the dot: "withheld" selects every withheld.SERVICE.
bool Matches(const std::string& pattern, const std::string& id);
bool IsKnownPattern(const std::string& pattern);

// The services that make strings and objects, whose nil answers are checked.
const std::vector<rbhost::Service>& MakingServices();
const char* ServiceName(rbhost::Service service);

}  // namespace rbcheck
