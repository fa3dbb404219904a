// One check, run in this process against a plug-in: its host, its calls and
// what it reports. The runner decides where it runs.
#pragma once

#include <set>
#include <string>

#include "check_result.h"
#include "facts.h"
#include "runner.h"

namespace rbcheck {

struct CheckRun {
  std::string id;
  std::string dll;             // full path
  const Options* options = nullptr;
  std::set<size_t> skipMembers;  // left out after they crashed or hung an earlier attempt
};

// Runs `run.id`, reading and adding to `facts`, and sends its results to
// `sink`.
void RunCheckHere(const CheckRun& run, Facts& facts, const Sink& sink);

// On in a process of one check, which ends without unloading: then only the
// unload check runs a plug-in's static destructors, and answers for them.
void KeepLibrariesLoaded(bool keep);

}  // namespace rbcheck
