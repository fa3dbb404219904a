// GetWindowsVMStatisticsZPX against what GetSystemInfo and GlobalMemoryStatus
// answer in the test.
#include <windows.h>

#include <algorithm>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host_test.h"

namespace {

using rbhost::Value;

const char* const kProperties[] = {
    "Pagesize",           "MemoryLoad",          "TotalPhysicalMemory", "AvailablePhysicalMemory",
    "TotalPageFileMemory", "AvailablePageFileMemory", "TotalVirtualMemory", "AvailableVirtualMemory",
};

class VMStatistics : public rbtest::PluginTest {
 protected:
  VMStatistics() : PluginTest("winreg_plugin.dll") {}
  Value Snapshot() {
    Value v = host.CallGlobal("GetWindowsVMStatisticsZPX");
    EXPECT_FALSE(v.IsNil());
    return v;
  }
  int32_t Field(const Value& o, const char* name) { return host.Get(o.object(), name).integer(); }
};

TEST_F(VMStatistics, FiguresAreWhatWindowsSays) {
  Value stats = Snapshot();
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  MEMORYSTATUS memory{};
  memory.dwLength = sizeof memory;
  GlobalMemoryStatus(&memory);

  EXPECT_EQ(Field(stats, "Pagesize"), static_cast<int32_t>(system.dwPageSize));
  EXPECT_EQ(Field(stats, "TotalPhysicalMemory"), static_cast<int32_t>(memory.dwTotalPhys));
  EXPECT_EQ(Field(stats, "TotalPageFileMemory"), static_cast<int32_t>(memory.dwTotalPageFile));
  EXPECT_EQ(Field(stats, "TotalVirtualMemory"), static_cast<int32_t>(memory.dwTotalVirtual));
  // The moving figures, within what other processes may change meanwhile.
  // Each figure is the low 32 bits of Windows' number (on the x86_64 test
  // build the numbers are wider), so distances are taken modulo 2^32.
  const uint32_t slack = 64 << 20;
  auto distance = [](int32_t field, SIZE_T windows) {
    uint32_t d = static_cast<uint32_t>(field) - static_cast<uint32_t>(windows);
    return std::min(d, 0u - d);
  };
  EXPECT_LE(distance(Field(stats, "MemoryLoad"), memory.dwMemoryLoad), 5u);
  EXPECT_LE(distance(Field(stats, "AvailablePhysicalMemory"), memory.dwAvailPhys), slack);
  EXPECT_LE(distance(Field(stats, "AvailablePageFileMemory"), memory.dwAvailPageFile), slack);
  EXPECT_LE(distance(Field(stats, "AvailableVirtualMemory"), memory.dwAvailVirtual), slack);
}

// Wine's available figures do not move with this process's allocations, so
// independence shows as two objects with their own data, each keeping its
// figures while the other is made and released.
TEST_F(VMStatistics, TwoObjectsAreIndependentSnapshots) {
  Value first = Snapshot();
  std::vector<int32_t> firstFigures;
  for (const char* name : kProperties) firstFigures.push_back(Field(first, name));
  {
    Value second = Snapshot();
    EXPECT_NE(first.object(), second.object());
    EXPECT_NE(host.InstanceDataOf(first.object()), host.InstanceDataOf(second.object()));
    EXPECT_EQ(Field(second, "Pagesize"), firstFigures[0]);
    EXPECT_EQ(Field(second, "TotalPhysicalMemory"), firstFigures[2]);
  }
  for (size_t i = 0; i < firstFigures.size(); ++i) {
    EXPECT_EQ(Field(first, kProperties[i]), firstFigures[i]) << kProperties[i];
  }
  EXPECT_EQ(host.RefCount(first.object()), 1) << "the plug-in keeps no reference";
}

// New runs no plug-in code: the class has no constructor and every figure is
// a direct field, so a new object reads the host's zero fill. What the
// plug-in writes is in the snapshots above.
TEST_F(VMStatistics, NewRunsNoPluginCodeAndGivesZeros) {
  const ClassRecord* record = host.FindClass("WindowsVMStatisticsZPX");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->constructor, nullptr);
  for (const PropertyRecord& p : rbhost::PropertiesOf(*record)) {
    EXPECT_EQ(p.getter, RB_DIRECT_FIELD) << p.name;
  }
  Value stats = Value::AdoptObject(host.NewInstance("WindowsVMStatisticsZPX"));
  for (const char* name : kProperties) EXPECT_EQ(Field(stats, name), 0) << name;
}

TEST(VMStatisticsWithoutInstances, AnswersNil) {
  rbhost::Host host;
  rbtest::WatchLedger(host);
  host.SetPolicy(rbhost::ServicePolicy().AnswerNil(rbhost::Service::PluginNewInstance));
  ASSERT_TRUE(rbtest::LoadPlugin(host, "winreg_plugin.dll"));
  EXPECT_TRUE(host.CallGlobal("GetWindowsVMStatisticsZPX").IsNil());
  EXPECT_TRUE(rbtest::LedgerBalanced(host));
}

}  // namespace
