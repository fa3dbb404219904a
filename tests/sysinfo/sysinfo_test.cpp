// sysinfo_plugin against what Windows itself answers.
#include <windows.h>

#include <climits>
#include <cstring>

#include "host_test.h"
#include "sysinfo_text.h"
#include "win98.h"

namespace {

using rbhost::Value;

class Sysinfo : public rbtest::PluginTest {
 protected:
  Sysinfo() : PluginTest("sysinfo_plugin.dll") {}
  Value Ask(const char* method) { return host.Call(host.SystemObject(), method); }
};

TEST_F(Sysinfo, RegistersOneSystemClassExtensionWithSixMethods) {
  ASSERT_EQ(host.Registrations().size(), 1u);
  const auto& r = host.Registrations()[0];
  ASSERT_EQ(r.kind, rbhost::Registration::Kind::Extension);
  const ClassRecord* c = r.classRecord;
  EXPECT_EQ(c->version, 5);
  EXPECT_STREQ(c->name, "systemclass");
  EXPECT_EQ(c->baseName, nullptr);
  EXPECT_EQ(c->instanceSize, 0);
  EXPECT_EQ(c->constructor, nullptr);
  EXPECT_EQ(c->destructor, nullptr);
  EXPECT_EQ(c->properties, nullptr);
  EXPECT_EQ(c->propertyCount, 0);
  EXPECT_EQ(c->events, nullptr);
  EXPECT_EQ(c->eventCount, 0);
  EXPECT_EQ(c->reserved13 | c->reserved14 | c->reserved15 | c->reserved16 | c->reserved17, 0u);
  const char* expected[] = {"PhysicalRAM as integer", "LogicalRAM as integer",  "Username as string",
                            "Computername as string", "OSVersionStr as string", "OSName as string"};
  ASSERT_EQ(c->methodCount, 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_STREQ(c->methods[i].declaration, expected[i]);
    EXPECT_EQ(c->methods[i].setter, nullptr) << expected[i];
    EXPECT_NE(c->methods[i].function, nullptr) << expected[i];
  }
}

TEST_F(Sysinfo, BindsOnlyWhatRegistrationNeedsThenStringServicesOnFirstUse) {
  std::vector<std::string> atLoad = {"RegisterPluginVersion", "PluginRegisterClassExtension"};
  EXPECT_EQ(host.Lookups(), atLoad);
  Value name = Ask("OSName");
  std::vector<std::string> afterUse = {"RegisterPluginVersion", "PluginRegisterClassExtension", "REALBuildString",
                                       "REALSetStringEncoding"};
  EXPECT_EQ(host.Lookups(), afterUse);
}

TEST_F(Sysinfo, MemorySizesAreWhatGlobalMemoryStatusSays) {
  MEMORYSTATUS status{};
  status.dwLength = sizeof status;
  GlobalMemoryStatus(&status);
  EXPECT_EQ(Ask("PhysicalRAM").integer(), static_cast<int32_t>(status.dwTotalPhys));
  EXPECT_EQ(Ask("LogicalRAM").integer(), static_cast<int32_t>(status.dwTotalVirtual));
}

TEST(SysinfoText, MemorySizesOfTwoGigabytesAndMoreReadNegative) {
  EXPECT_EQ(sysinfo::SignedWord(0x7FFFFFFFu), INT_MAX);
  EXPECT_EQ(sysinfo::SignedWord(0x80000000u), INT_MIN);
  EXPECT_EQ(sysinfo::SignedWord(0xFFFE0000u), -131072);
}

TEST_F(Sysinfo, UsernameIsExactlyTheUsersName) {
  char name[256];
  DWORD size = sizeof name;
  ASSERT_TRUE(GetUserNameA(name, &size));
  Value v = Ask("Username");
  EXPECT_EQ(host.Text(v), std::string(name, size - 1));
  EXPECT_EQ(host.Encoding(v.string()), 0u);
  EXPECT_EQ(host.RefCount(v.string()), 1) << "the plug-in keeps no reference";
}

TEST_F(Sysinfo, ComputernameIsTheNetbiosName) {
  char name[64] = {};
  DWORD size = 63;
  ASSERT_TRUE(GetComputerNameA(name, &size));
  EXPECT_EQ(host.Text(Ask("Computername")), std::string(name, size));
}

// The family names Windows' platform identifiers stand for.
const char* FamilyOf(DWORD platformId) {
  switch (platformId) {
    case VER_PLATFORM_WIN32s: return "Win32s";
    case VER_PLATFORM_WIN32_WINDOWS: return "Windows";
    case VER_PLATFORM_WIN32_NT: return "Windows NT";
    default: return nullptr;
  }
}

TEST_F(Sysinfo, OsNameAndVersionFollowGetVersionEx) {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  const char* family = FamilyOf(info.dwPlatformId);
  ASSERT_NE(family, nullptr);
  EXPECT_EQ(host.Text(Ask("OSName")), family);
  EXPECT_EQ(host.Text(Ask("OSVersionStr")), std::string(family) + " " + std::to_string(info.dwMajorVersion) + "." +
                                                std::to_string(info.dwMinorVersion));
}

TEST_F(Sysinfo, TwoCallsGiveSeparateStrings) {
  Value a = Ask("OSName");
  Value b = Ask("OSName");
  EXPECT_NE(a.string(), b.string());
  EXPECT_EQ(host.Text(a), host.Text(b));
}

TEST(SysinfoWithoutStrings, StringMethodsGiveNilWhenTheHostBuildsNone) {
  for (const char* how : {"withheld", "nil"}) {
    SCOPED_TRACE(how);
    rbhost::Host host;
    rbtest::WatchLedger(host);
    if (std::strcmp(how, "withheld") == 0) {
      host.SetPolicy(rbhost::ServicePolicy().Withhold(rbhost::Service::REALBuildString));
    } else {
      host.SetPolicy(rbhost::ServicePolicy().AnswerNil(rbhost::Service::REALBuildString));
    }
    ASSERT_TRUE(rbtest::LoadPlugin(host, "sysinfo_plugin.dll"));
    for (const char* m : {"Username", "Computername", "OSVersionStr", "OSName"}) {
      EXPECT_TRUE(host.Call(host.SystemObject(), m).IsNil()) << m;
    }
    EXPECT_NE(host.Call(host.SystemObject(), "PhysicalRAM").integer(), 0);
    EXPECT_EQ(host.CallCount(rbhost::Service::REALSetStringEncoding), 0);
    EXPECT_TRUE(rbtest::LedgerBalanced(host));
  }
}

std::string Version(uint32_t platform, uint32_t major, uint32_t minor) {
  char text[sysinfo::kVersionTextSize + 8];
  std::memset(text, 'x', sizeof text);
  sysinfo::FormatVersionText(*reinterpret_cast<char(*)[sysinfo::kVersionTextSize]>(text), platform, major, minor);
  for (size_t i = sysinfo::kVersionTextSize; i < sizeof text; ++i) {
    EXPECT_EQ(text[i], 'x') << "wrote past the 32-byte buffer at " << i;
  }
  return text;
}

TEST(SysinfoText, VersionTextCases) {
  const struct {
    uint32_t platform, major, minor;
    const char* text;
  } cases[] = {
      {2, 5, 1, "Windows NT 5.1"},
      {1, 4, 10, "Windows 4.10"},
      {0, 3, 11, "Win32s 3.11"},
      {7, 4, 0, " 4.0"},  // unknown platform: no name, text begins with the blank
      // Numbers that would not fit are cut at the buffer, never past it.
      {2, 2147483647, 2147483647, "Windows NT 2147483647.214748364"},
      {2, 0xFFFFFFFFu, 0x80000000u, "Windows NT -1.-2147483648"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Version(c.platform, c.major, c.minor), c.text) << c.platform << " " << c.major << "." << c.minor;
  }
  EXPECT_EQ(sysinfo::PlatformName(3), nullptr);
}

}  // namespace

namespace {

// Under Windows 9x the family name is "Windows" and the version 4.x.
TEST(SysinfoOnWin98, FamilyAndVersionOfTheNonNtPlatform) {
  if (!rbtest::RunningAsWin98()) GTEST_SKIP() << "runs only in the win98 copy";
  rbhost::Host host;
  rbtest::WatchLedger(host);
  ASSERT_TRUE(rbtest::LoadPlugin(host, "sysinfo_plugin.dll"));
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, 1u);
  EXPECT_EQ(host.Text(host.Call(host.SystemObject(), "OSName")), "Windows");
  EXPECT_EQ(host.Text(host.Call(host.SystemObject(), "OSVersionStr")),
            "Windows " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion));
  EXPECT_TRUE(rbtest::LedgerBalanced(host));
}

TEST(SysinfoWin98, RunsTheNonNtCasesUnderEmulation) {
  if (rbtest::RunningAsWin98()) GTEST_SKIP() << "already the win98 copy";
  const rbcheck::ChildResult r = rbtest::RunThisProgramAsWin98("sysinfo_test_as_win98", "SysinfoOnWin98.*", 60000);
  ASSERT_TRUE(r.started) << r.output;
  EXPECT_TRUE(r.finished) << r.output;
  EXPECT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_EQ(r.output.find("SKIPPED"), std::string::npos) << r.output;
  EXPECT_GT(rbtest::PassedCount(r.output), 0) << r.output;
}

}  // namespace
