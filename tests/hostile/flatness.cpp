#include "flatness.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "resources.h"

namespace hostile {

namespace {

constexpr int kDefaultRepetitions = 100000;
constexpr int kWarmupRounds = 200;  // or as many as fit kWarmupMicros, at least kFewestWarmupRounds
constexpr double kWarmupMicros = 1e6;
constexpr int kFewestWarmupRounds = 5;
// What the second round may add: a few pages the first round did not reach
// (every plug-in's loops were seen to add none). Private memory is counted
// in pages, and new blocks first fill what is free in pages already held, so
// a leak shows only once a round's calls fill well more than that.
constexpr long long kRoundSlackBytes = 16 * 1024;
constexpr int kHandleSlack = 2;
// A function too slow for 100,000 calls in the budget gets as many as fit,
// but never fewer than a round in which 64 bytes a call fill four times the
// slack.
constexpr double kBudgetMicros = 2.5e6;
constexpr long long kSmallestLeak = 64;
constexpr int kFewestRoundCalls = static_cast<int>(4 * kRoundSlackBytes / kSmallestLeak);
// What both rounds and all loops together may take once: lazy
// initialisation, a heap segment, the host's graveyard of freed blocks.
constexpr long long kOnceSlackBytes = 512 * 1024;

std::string Growth(const Snapshot& before, const Snapshot& after) {
  return "handles " + std::to_string(before.handles) + " -> " + std::to_string(after.handles) + ", private bytes " +
         std::to_string(before.privateBytes) + " -> " + std::to_string(after.privateBytes) + ", host references " +
         std::to_string(before.references) + " -> " + std::to_string(after.references);
}

bool Within(const Snapshot& before, const Snapshot& after, long long bytes) {
  return before.handles >= 0 && after.handles >= 0 && after.handles - before.handles <= kHandleSlack &&
         after.privateBytes - before.privateBytes <= bytes && after.references == before.references;
}

double MicrosPerCall(FlatLoop& loop) {
  LARGE_INTEGER frequency, t0, t1;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&t0);
  int warmup = 0;
  double micros = 0;
  while (warmup < kWarmupRounds) {
    loop.call();
    ++warmup;
    QueryPerformanceCounter(&t1);
    micros = 1e6 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(frequency.QuadPart);
    if (warmup >= kFewestWarmupRounds && micros > kWarmupMicros) break;
  }
  return micros / warmup;
}

}  // namespace

std::vector<std::string> FlatnessFaults(const rbhost::Host& host, std::vector<FlatLoop>& loops) {
  std::vector<std::string> faults;
  // Warm-up: lazy initialisation happens here, before the baseline, and each
  // function's cost is learnt.
  for (FlatLoop& loop : loops) {
    if (loop.repetitions <= 0) loop.repetitions = kDefaultRepetitions;
    const double micros = MicrosPerCall(loop);
    if (!loop.fixed && micros * loop.repetitions > kBudgetMicros)
      loop.repetitions = std::max(2 * kFewestRoundCalls, static_cast<int>(kBudgetMicros / micros));
  }
  const Snapshot start = Snapshot::Take(host);
  long long calls = 0;
  long long largestSecondRound = 0;
  const DWORD began = GetTickCount();
  for (const FlatLoop& loop : loops) {
    const int round = loop.repetitions / 2;
    const DWORD t0 = GetTickCount();
    const Snapshot before = Snapshot::Take(host);
    for (int i = 0; i < round; ++i) loop.call();
    const Snapshot middle = Snapshot::Take(host);
    for (int i = 0; i < round; ++i) loop.call();
    const Snapshot after = Snapshot::Take(host);
    calls += 2 * round;
    largestSecondRound = std::max(largestSecondRound, after.privateBytes - middle.privateBytes);
    const std::string what = loop.name + " x" + std::to_string(round);
    if (!Within(before, after, kOnceSlackBytes)) faults.push_back(what + ", both rounds: " + Growth(before, after));
    if (!Within(middle, after, kRoundSlackBytes))
      faults.push_back(what + ", second round: " + Growth(middle, after) + " (" +
                       std::to_string((after.privateBytes - middle.privateBytes) / std::max(round, 1)) +
                       " bytes a call)");
    if (GetTickCount() - t0 > 5000)
      std::printf("  %s: 2 x %d calls in %lu ms\n", loop.name.c_str(), round, GetTickCount() - t0);
  }
  const Snapshot end = Snapshot::Take(host);
  if (!Within(start, end, kOnceSlackBytes)) faults.push_back("all " + std::to_string(calls) + " calls: " + Growth(start, end));
  std::printf("%lld calls of %zu functions in %lu ms; handles %d -> %d, private bytes %lld -> %lld; "
              "largest second-round growth %lld bytes\n",
              calls, loops.size(), GetTickCount() - began, start.handles, end.handles, start.privateBytes,
              end.privateBytes, largestSecondRound);
  return faults;
}

}  // namespace hostile
