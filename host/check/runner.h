// Runs the checks against plug-in DLLs: each check in a child process of
// its own (so a crash or hang is reported and the run goes on), or all in
// this process.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "check_result.h"
#include "options.h"

namespace rbcheck {


struct PluginReport {
  std::string file;                   // as given
  std::map<std::string, int> members;  // registered members by kind ("method", "getter"...)
  std::vector<CheckResult> results;
};

// Runs every selected check against `dll`, sending each result to `sink`
// as it is found, and answers them all.
PluginReport CheckPlugin(const std::string& dll, const Options& options, const Sink& sink = {});

// `rbhost check --child ID ...`: runs one check in this process and writes
// its results as result lines; never returns.
[[noreturn]] void RunChild(const std::vector<std::string>& args);

}  // namespace rbcheck
