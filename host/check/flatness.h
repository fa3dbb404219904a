// The flatness check: a call repeated many times must leave the process's
// handles, its private memory and the host's references where they were.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host.h"

namespace rbcheck {

struct FlatLoop {
  std::string name;
  int repetitions;  // both rounds together; 0 or less: as the plan says
  bool fixed;       // kept as given, else cut to the time budget
  std::function<void()> call;
  std::string detail;  // what tells the loop from another of the same name ("assigned")
};

// How long the rounds are: calls a round, and the time one loop may take
// before its calls are cut (never below a round in which 1 KiB a call
// shows).
struct FlatnessPlan {
  int roundCalls = 1024;
  double budgetMicros = 2.5e6;
  // Calls a round at strictness 1 to 10: 128 doubling at each level.
  static FlatnessPlan ForStrictness(int strictness);
};

struct FlatLeak {
  std::string member;
  std::string detail;
  std::string message;
};

struct FlatnessReport {
  std::vector<FlatLeak> leaks;  // one per loop that grew, each naming its member
  long long calls = 0;
  // The smallest growth a call must leave for the check to see it: across
  // the loops at their planned length, and at the shortest loop.
  double floorBytes = 0, floorHandles = 0;
  double worstFloorBytes = 0, worstFloorHandles = 0;
  std::string shortestLoop;
  int shortestRound = 0;
  std::string Summary() const;
};

// Warms each loop up, then runs it for two equal rounds. What a first round
// may take once (a cache, a heap segment) the second must not take again:
// its growth is held to a small fixed slack, which a leak of the floor's
// size a call exceeds.
FlatnessReport CheckFlatness(const rbhost::Host& host, std::vector<FlatLoop>& loops, const FlatnessPlan& plan);

}  // namespace rbcheck
