// What a run of `rbhost check` was asked for: strictness, seed, the checks
// and members to leave out, where the checks run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "call_guard.h"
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

}  // namespace rbcheck
