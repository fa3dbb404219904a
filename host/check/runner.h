// Runs the checks against plug-in DLLs: each check in a child process of
// its own (so a crash or hang is reported and the run goes on), or all in
// this process.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "call_guard.h"
#include "check_result.h"
#include "profile.h"

namespace rbcheck {

struct Options {
  int strictness = 5;
  uint32_t seed = 0;
  int repeat = 1;
  unsigned timeoutMs = CallGuard::kDefaultHangLimitMs;  // for one call
  std::vector<std::string> only, skip;                  // check ids, or their part before the dot
  bool inProcess = false;
  // What a caller who knows the plug-in adds (in-process only: a child
  // process has none).
  ProfileMaker profile;
  // Members left out of every check, as BASIC writes them ("Tally.Add"):
  // for a run in this process that must step over a member known to crash.
  std::vector<std::string> skipMemberNames;
  // Told the id of each check as it starts (a progress line).
  std::function<void(const std::string& id)> progress;
  // The program that runs a check in a child: `PROGRAM check --child ...`.
  std::string program;

  // Does this run include the check `id`?
  bool Selects(const std::string& id) const;
  bool SkipsMember(const rbhost::Member& m) const;
};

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
