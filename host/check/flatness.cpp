#include "flatness.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "process_snapshot.h"

namespace rbcheck {

namespace {

constexpr int kWarmupRounds = 200;  // or as many as fit kWarmupMicros, at least kFewestWarmupRounds
constexpr double kWarmupMicros = 1e6;
constexpr int kFewestWarmupRounds = 5;
// What the second round may add: a few pages the first round did not reach
// (no loop of our plug-ins was seen to add any). Private memory is counted
// in pages, and new blocks first fill what is free in pages already held, so
// a leak shows only once a round's calls fill well more than that: four
// times the slack.
constexpr long long kRoundSlackBytes = 16 * 1024;
constexpr int kHandleSlack = 2;
constexpr long long kShownBytes = 4 * kRoundSlackBytes;
// Even a loop cut to its time budget gets a round in which 1 KiB a call shows.
constexpr int kFewestRoundCalls = static_cast<int>(kShownBytes / 1024);
// What both rounds and all loops together may take once: lazy
// initialisation, a heap segment, the host's graveyard of freed blocks.
constexpr long long kOnceSlackBytes = 512 * 1024;
// Calls of a loop just before its rounds: another loop may have changed
// shared state since the first warm-up (a window minimised by one setter is
// maximised again by the next, and Wine allocates once for that).
constexpr int kRewarmCalls = 16;

std::string Growth(const Snapshot& before, const Snapshot& after) {
  return "handles " + std::to_string(before.handles) + " -> " + std::to_string(after.handles) + ", GDI objects " +
         std::to_string(before.gdiObjects) + " -> " + std::to_string(after.gdiObjects) + ", USER objects " +
         std::to_string(before.userObjects) + " -> " + std::to_string(after.userObjects) + ", private bytes " +
         std::to_string(before.privateBytes) + " -> " + std::to_string(after.privateBytes) + ", host references " +
         std::to_string(before.references) + " -> " + std::to_string(after.references);
}

bool Within(const Snapshot& before, const Snapshot& after, long long bytes) {
  return before.handles >= 0 && after.handles >= 0 && after.handles - before.handles <= kHandleSlack &&
         after.gdiObjects - before.gdiObjects <= kHandleSlack && after.userObjects - before.userObjects <= kHandleSlack &&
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

std::string Rounded(double v) {
  char text[32];
  std::snprintf(text, sizeof text, v >= 10 ? "%.0f" : v >= 0.1 ? "%.2g" : "%.1g", v);
  return text;
}

}  // namespace

FlatnessPlan FlatnessPlan::ForStrictness(int strictness) {
  FlatnessPlan plan;
  const int level = std::clamp(strictness, 1, 10);
  plan.roundCalls = 128 << (level - 1);
  // A quarter of a second a loop at level 1, doubling every other level.
  plan.budgetMicros = 0.25e6 * (1 << ((level - 1) / 2));
  return plan;
}

std::string FlatnessReport::Summary() const {
  std::string text = std::to_string(calls) + " calls; a leak shows from " + Rounded(floorBytes) + " bytes or " +
                     Rounded(floorHandles) + " handles a call";
  if (!shortestLoop.empty() && worstFloorBytes > floorBytes)
    text += " (" + shortestLoop + ", cut to " + std::to_string(shortestRound) + " calls a round by its time: " +
            Rounded(worstFloorBytes) + " bytes or " + Rounded(worstFloorHandles) + " handles)";
  return text;
}

FlatnessReport CheckFlatness(const rbhost::Host& host, std::vector<FlatLoop>& loops, const FlatnessPlan& plan) {
  FlatnessReport report;
  report.floorBytes = static_cast<double>(kShownBytes) / plan.roundCalls;
  report.floorHandles = static_cast<double>(kHandleSlack + 1) / plan.roundCalls;
  report.shortestRound = plan.roundCalls;
  // Warm-up: lazy initialisation happens here, before the baseline, and each
  // function's cost is learnt.
  for (FlatLoop& loop : loops) {
    if (loop.repetitions <= 0) loop.repetitions = 2 * plan.roundCalls;
    const double micros = MicrosPerCall(loop);
    if (!loop.fixed && micros * loop.repetitions > plan.budgetMicros)
      loop.repetitions = std::max(2 * kFewestRoundCalls, static_cast<int>(plan.budgetMicros / micros));
    if (loop.repetitions / 2 < report.shortestRound) {
      report.shortestRound = loop.repetitions / 2;
      report.shortestLoop = loop.name;
    }
  }
  report.worstFloorBytes = static_cast<double>(kShownBytes) / std::max(report.shortestRound, 1);
  report.worstFloorHandles = static_cast<double>(kHandleSlack + 1) / std::max(report.shortestRound, 1);
  const Snapshot start = Snapshot::Take(host);
  // What each loop's rounds added, for blaming growth that only all loops
  // together show.
  std::vector<Snapshot> added(loops.size());
  size_t measuring = 0;
  // Two equal rounds of a loop: what grew, or "".
  auto measure = [&](const FlatLoop& loop) -> std::string {
    const int round = loop.repetitions / 2;
    for (int i = 0; i < std::min(kRewarmCalls, round); ++i) loop.call();
    const Snapshot before = Snapshot::Take(host);
    for (int i = 0; i < round; ++i) loop.call();
    const Snapshot middle = Snapshot::Take(host);
    for (int i = 0; i < round; ++i) loop.call();
    const Snapshot after = Snapshot::Take(host);
    Snapshot& grew = added[measuring];
    grew.handles = after.handles - before.handles;
    grew.gdiObjects = after.gdiObjects - before.gdiObjects;
    grew.userObjects = after.userObjects - before.userObjects;
    grew.privateBytes = after.privateBytes - before.privateBytes;
    grew.references = after.references - before.references;
    report.calls += 2 * round;
    const std::string calls = std::to_string(round) + " calls a round: ";
    if (!Within(middle, after, kRoundSlackBytes))
      return "second round of " + calls + Growth(middle, after) + " (" +
             std::to_string((after.privateBytes - middle.privateBytes) / std::max(round, 1)) + " bytes a call)";
    if (!Within(before, after, kOnceSlackBytes)) return "both rounds of " + calls + Growth(before, after);
    return "";
  };
  for (measuring = 0; measuring < loops.size(); ++measuring) {
    const FlatLoop& loop = loops[measuring];
    // Growth that is not the loop's own (a table of the host's doubling
    // once, after other members' leaks) does not come back when the loop is
    // measured again; a leak does.
    const std::string first = measure(loop);
    if (!first.empty() && !measure(loop).empty()) report.leaks.push_back({loop.name, loop.detail, first});
  }
  const Snapshot end = Snapshot::Take(host);
  if (!report.leaks.empty() || Within(start, end, kOnceSlackBytes) || loops.empty()) return report;
  // Each loop stayed within its slack, but together they did not: the loop
  // that added most of what grew answers for it, if it adds it again.
  const bool handles = end.handles - start.handles > kHandleSlack;
  const bool gdi = end.gdiObjects - start.gdiObjects > kHandleSlack;
  const bool user = end.userObjects - start.userObjects > kHandleSlack;
  const bool references = end.references != start.references;
  auto weight = [&](const Snapshot& a) {
    return handles      ? a.handles
           : gdi        ? a.gdiObjects
           : user       ? a.userObjects
           : references ? std::abs(a.references)
                        : a.privateBytes;
  };
  size_t most = 0;
  for (size_t i = 1; i < loops.size(); ++i) {
    if (weight(added[i]) > weight(added[most])) most = i;
  }
  if (weight(added[most]) <= 0) return report;
  const Snapshot first = added[most];
  measuring = most;
  measure(loops[most]);
  if (weight(added[most]) > 0) {
    report.leaks.push_back({loops[most].name, loops[most].detail,
                            "its calls added most of what all " + std::to_string(report.calls) +
                                " calls together left: handles +" + std::to_string(first.handles) + ", GDI objects +" +
                                std::to_string(first.gdiObjects) + ", USER objects +" +
                                std::to_string(first.userObjects) +
                                ", private bytes +" + std::to_string(first.privateBytes) + ", host references " +
                                std::to_string(first.references) + " (and again when measured once more)"});
  }
  return report;
}

}  // namespace rbcheck
