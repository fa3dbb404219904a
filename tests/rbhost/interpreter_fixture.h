// A host with the sample and sysinfo plug-ins loaded, for running BASIC
// programs in-process; every test ends with the host's ledger balanced.
#pragma once

#include "host_test.h"

namespace rbtest {

template <typename Param>
class InterpreterFixture : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    WatchLedger(host);
    ASSERT_TRUE(LoadPlugin(host, "sample_plugin.dll"));
    ASSERT_TRUE(LoadPlugin(host, "sysinfo_plugin.dll"));
  }
  void TearDown() override { EXPECT_TRUE(LedgerBalanced(host)); }

  rbhost::Host host;
};

}  // namespace rbtest
