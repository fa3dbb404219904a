// One check, run in this process against a plug-in: its host, its calls and
// what it reports. The runner decides where it runs.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "check_result.h"
#include "checks.h"
#include "facts.h"
#include "options.h"

namespace rbcheck {

struct CheckRun {
  std::string id;
  std::string dll;             // full path
  const Options* options = nullptr;
  std::set<size_t> skipMembers;  // left out after they crashed or hung an earlier attempt
  std::vector<rbhost::Service> services;  // the check's own (checks.h)
};

// Runs `run.id`, reading and adding to `facts`, and sends its results to
// `sink`.
void RunCheckHere(const CheckRun& run, Facts& facts, const Sink& sink);

// The checks, each a CheckFunction (checks.h). The load check reports
// records too.
void CheckLoad(const CheckRun& run, Facts& facts, const Sink& sink);
void CheckServices(const CheckRun& run, Facts& facts, const Sink& sink);
void CheckMembers(const CheckRun& run, Facts& facts, const Sink& sink);
void CheckProcess(const CheckRun& run, Facts& facts, const Sink& sink);
void CheckRandomArguments(const CheckRun& run, Facts& facts, const Sink& sink);
void CheckNullResolver(const CheckRun& run, Facts& facts, const Sink& sink);
void CheckWithheld(const CheckRun& run, Facts& facts, const Sink& sink);
void CheckNil(const CheckRun& run, Facts& facts, const Sink& sink);
void CheckFlat(const CheckRun& run, Facts& facts, const Sink& sink);
void CheckUnload(const CheckRun& run, Facts& facts, const Sink& sink);

// On in a process of one check, which ends without unloading: then only the
// unload check runs a plug-in's static destructors, and answers for them.
void KeepLibrariesLoaded(bool keep);

}  // namespace rbcheck
