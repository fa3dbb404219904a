// Resource flatness of one plug-in: each registered function called many
// times with its normal arguments leaves the process's handles, its private
// memory and the host's references where they were.
#include <algorithm>
#include <cstdio>

#include "resources.h"
#include "sweep.h"

namespace hostile {
namespace {

constexpr int kDefaultRepetitions = 100000;
constexpr int kWarmupRounds = 200;  // or as many as fit kWarmupMicros, at least kFewestWarmupRounds
constexpr double kWarmupMicros = 1e6;
constexpr int kFewestWarmupRounds = 5;
// A function too slow for 100,000 calls in the budget (one that starts a
// process, writes a file, asks the shell) gets as many as fit, at least
// kFewestRepetitions: a leak of one handle or one block per call still shows.
constexpr double kBudgetMicros = 2.5e6;
constexpr int kFewestRepetitions = 100;
// Room for lazy initialisation that the warm-up round did not reach (a heap
// segment, a cached key); a fixed amount, never a per-call allowance.
constexpr int kHandleSlack = 2;
constexpr long long kPrivateBytesSlack = 512 * 1024;

::testing::AssertionResult Flat(const std::string& what, const Snapshot& before, const Snapshot& after) {
  const bool ok = after.handles - before.handles <= kHandleSlack &&
                  after.privateBytes - before.privateBytes <= kPrivateBytesSlack &&
                  after.references == before.references;
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << ": handles " << before.handles << " -> " << after.handles
                                       << ", private bytes " << before.privateBytes << " -> " << after.privateBytes
                                       << ", host references " << before.references << " -> " << after.references;
}

struct Loop {
  std::string name;
  int repetitions;
  bool fixed;  // the sandbox set the count (2,000 Shell runs)
  std::function<void()> call;
};

TEST(Flatness, RepeatedCallsLeaveHandlesMemoryAndReferencesAsTheyWere) {
  rbhost::Host host;
  rbtest::WatchLedger(host);
  ASSERT_TRUE(rbtest::LoadPlugin(host, kPluginDll));
  {
    Fixtures fixtures(host, "rbflat");
    Sandbox sandbox = MakeSandbox(host, fixtures);
    const std::vector<Member> members = Discover(host, host.Registrations());
    std::vector<Loop> loops;
    for (const Member& m : members) {
      const int n = sandbox.repetitions ? sandbox.repetitions(m) : -1;
      if (n != 0)
        loops.push_back(Loop{m.Describe(), n > 0 ? n : kDefaultRepetitions, n > 0, NormalCall(host, fixtures, sandbox, m)});
    }
    ASSERT_FALSE(loops.empty());

    // Warm-up round: lazy initialisation happens here, before the baseline,
    // and each function's cost is learnt.
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    for (Loop& loop : loops) {
      LARGE_INTEGER t0, t1;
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
      micros /= warmup;
      if (!loop.fixed && micros * loop.repetitions > kBudgetMicros)
        loop.repetitions = std::max(kFewestRepetitions, static_cast<int>(kBudgetMicros / micros));
    }
    const Snapshot start = Snapshot::Take(host);
    long long calls = 0;
    const DWORD began = GetTickCount();
    for (const Loop& loop : loops) {
      const Snapshot before = Snapshot::Take(host);
      const DWORD t0 = GetTickCount();
      for (int i = 0; i < loop.repetitions; ++i) loop.call();
      calls += loop.repetitions;
      EXPECT_TRUE(Flat(loop.name + " x" + std::to_string(loop.repetitions), before, Snapshot::Take(host)));
      if (GetTickCount() - t0 > 5000)
        std::printf("  %s: %d calls in %lu ms\n", loop.name.c_str(), loop.repetitions, GetTickCount() - t0);
    }
    EXPECT_TRUE(Flat("all " + std::to_string(calls) + " calls", start, Snapshot::Take(host)));
    const Snapshot end = Snapshot::Take(host);
    std::printf("%s: %lld calls of %zu functions in %lu ms; handles %d -> %d, private bytes %lld -> %lld\n",
                kPluginDll, calls, loops.size(), GetTickCount() - began, start.handles, end.handles,
                start.privateBytes, end.privateBytes);
    if (sandbox.cleanUp) sandbox.cleanUp();
  }
  EXPECT_TRUE(rbtest::LedgerBalanced(host));
}

}  // namespace
}  // namespace hostile
