// The flatness check: a call repeated many times must leave the process's
// handles, its private memory and the host's references where they were.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host.h"

namespace hostile {

struct FlatLoop {
  std::string name;
  int repetitions;  // both rounds together
  bool fixed;       // kept as given, else cut to the time budget
  std::function<void()> call;
};

// Warms each loop up, then runs it for two equal rounds. What a first round
// may take once (a cache, a heap segment) the second must not take again:
// its growth is held to a small fixed slack, and every round is long enough
// that a leak of 64 bytes a call exceeds it. Answers one line per loop that
// grew, and one for all loops together.
std::vector<std::string> FlatnessFaults(const rbhost::Host& host, std::vector<FlatLoop>& loops);

}  // namespace hostile
