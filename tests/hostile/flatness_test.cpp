// Resource flatness of one plug-in: each registered function called many
// times with its normal arguments leaves the process's handles, its private
// memory and the host's references where they were.
#include <cstdio>

#include "flatness.h"
#include "sweep.h"

namespace hostile {
namespace {

TEST(Flatness, RepeatedCallsLeaveHandlesMemoryAndReferencesAsTheyWere) {
  rbhost::Host host;
  rbtest::WatchLedger(host);
  ASSERT_TRUE(rbtest::LoadPlugin(host, kPluginDll));
  {
    Fixtures fixtures(host, "rbflat");
    Sandbox sandbox = MakeSandbox(host, fixtures);
    const std::vector<Member> members = Discover(host, host.Registrations());  // the loops point into it
    std::vector<FlatLoop> loops;
    // A member the sweep cannot call is its test's failure, not this one's.
    for (const Member& m : members) {
      const int n = sandbox.repetitions ? sandbox.repetitions(m) : -1;
      if (n != 0 && m.unreachable.empty())
        loops.push_back(FlatLoop{m.Describe(), n, n > 0, NormalCall(host, fixtures, sandbox, m)});
    }
    ASSERT_FALSE(loops.empty());
    std::printf("%s\n", kPluginDll);
    for (const std::string& fault : FlatnessFaults(host, loops)) ADD_FAILURE() << fault;
    if (sandbox.cleanUp) sandbox.cleanUp();
  }
  EXPECT_TRUE(rbtest::LedgerBalanced(host));
}

}  // namespace
}  // namespace hostile
