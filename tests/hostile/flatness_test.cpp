// Resource flatness of one plug-in: each registered function called many
// times with its normal arguments leaves the process's handles, its private
// memory and the host's references where they were.
#include <windows.h>
#include <psapi.h>

#include <cstdio>

#include "sweep.h"

namespace hostile {
namespace {

constexpr int kDefaultRepetitions = 100000;
constexpr int kWarmupRounds = 200;
// Room for lazy initialisation that the warm-up round did not reach (a heap
// segment, a cached key); a fixed amount, never a per-call allowance.
constexpr int kHandleSlack = 2;
constexpr long long kPrivateBytesSlack = 512 * 1024;

struct Snapshot {
  int handles = 0;
  long long privateBytes = 0;
  int references = 0;

  static Snapshot Take(const rbhost::Host& host) {
    Snapshot s;
    s.handles = rbtest::ProcessHandleCount();
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof counters))
      s.privateBytes = static_cast<long long>(counters.PrivateUsage);
    s.references = host.LiveReferences();
    return s;
  }
};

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
      int n = sandbox.repetitions ? sandbox.repetitions(m) : kDefaultRepetitions;
      if (n > 0) loops.push_back(Loop{m.Describe(), n, NormalCall(host, fixtures, sandbox, m)});
    }
    ASSERT_FALSE(loops.empty());

    for (const Loop& loop : loops) {
      for (int i = 0; i < kWarmupRounds && i < loop.repetitions / 10; ++i) loop.call();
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
    std::printf("%s: %lld calls of %zu functions in %lu ms\n", kPluginDll, calls, loops.size(),
                GetTickCount() - began);
    if (sandbox.cleanUp) sandbox.cleanUp();
  }
  EXPECT_TRUE(rbtest::LedgerBalanced(host));
}

}  // namespace
}  // namespace hostile
