// The frame as linked into a plug-in: entry point, lazy binding, records,
// instance data and the start-up check, observed through our host.
#include <windows.h>

#include <algorithm>

#include "debug_output.h"
#include "host_test.h"

namespace {

using rbhost::Host;
using rbhost::Value;

// The probe's entry must look up RegisterPluginVersion first and announce 5, then ask only for the
// class and method services. Six registrations are two classes plus four global methods.
TEST(Entry, AnnouncesVersionFiveBeforeRegistering) {
  Host host;
  rbtest::WatchLedger(host);
  ASSERT_TRUE(rbtest::LoadPlugin(host, "probe_plugin.dll"));
  ASSERT_FALSE(host.Lookups().empty());
  EXPECT_EQ(host.Lookups().front(), "RegisterPluginVersion");
  EXPECT_EQ(host.AnnouncedVersion(), 5);
  // Registration lookups come after, and only the one registration service.
  std::vector<std::string> expected = {"RegisterPluginVersion", "PluginRegisterClass", "PluginRegisterMethod"};
  EXPECT_EQ(host.Lookups(), expected);
  EXPECT_EQ(host.Registrations().size(), 6u);
  EXPECT_TRUE(rbtest::LedgerBalanced(host));
}

// With the version service withheld, no version is announced (-1), yet all six registrations still
// go through.
TEST(Entry, WithoutVersionServiceStillRegisters) {
  Host host;
  rbtest::WatchLedger(host);
  host.SetPolicy(rbhost::ServicePolicy().Withhold(rbhost::Service::RegisterPluginVersion));
  ASSERT_TRUE(rbtest::LoadPlugin(host, "probe_plugin.dll"));
  EXPECT_EQ(host.AnnouncedVersion(), -1);
  EXPECT_EQ(host.Registrations().size(), 6u);
  EXPECT_TRUE(rbtest::LedgerBalanced(host));
}

// With every service answering null, nothing registers. The lookup counts equal the registration
// calls (four methods, two classes), which shows that a null answer is not cached.
TEST(Binding, ResolverAnsweringNullForEverything) {
  Host host;
  rbtest::WatchLedger(host);
  host.SetPolicy(rbhost::ServicePolicy().WithholdAll());
  ASSERT_TRUE(rbtest::LoadPlugin(host, "probe_plugin.dll"));
  EXPECT_TRUE(host.Registrations().empty());
  // Each registration call asks again while the answer is null.
  EXPECT_EQ(std::count(host.Lookups().begin(), host.Lookups().end(), "PluginRegisterMethod"), 4);
  EXPECT_EQ(std::count(host.Lookups().begin(), host.Lookups().end(), "PluginRegisterClass"), 2);
  EXPECT_TRUE(rbtest::LedgerBalanced(host));
}

// The probe loaded into a fresh host, for the tests that go through its
// global methods and instances.
class BindingTest : public rbtest::PluginTest {
 protected:
  // Loads the probe into the fixture's host before each test.
  BindingTest() : PluginTest("probe_plugin.dll") {}
};

// The first lookup of REALGetRBVersion is made to answer null. AnswerVersion then gets 0, the
// second call's lookup binds to the host's 42, and later calls make no lookup at all.
TEST(Binding, NullFirstThenBoundIsNeverAskedAgain) {
  Host host;
  rbtest::WatchLedger(host);
  host.SetRBVersion(42.0);
  host.SetPolicy(rbhost::ServicePolicy().AnswerNullForFirst(rbhost::Service::REALGetRBVersion, 1));
  ASSERT_TRUE(rbtest::LoadPlugin(host, "probe_plugin.dll"));
  auto lookupsOf = [&host] {
    return std::count(host.Lookups().begin(), host.Lookups().end(), "REALGetRBVersion");
  };
  EXPECT_EQ(lookupsOf(), 0) << "binding is lazy";
  EXPECT_EQ(host.CallGlobal("AnswerVersion").integer(), 0) << "unbound: the empty result";
  EXPECT_EQ(lookupsOf(), 1);
  EXPECT_EQ(host.CallGlobal("AnswerVersion").integer(), 42) << "the second lookup binds";
  EXPECT_EQ(lookupsOf(), 2);
  EXPECT_EQ(host.CallGlobal("AnswerVersion").integer(), 42);
  EXPECT_EQ(lookupsOf(), 2) << "once bound, never asked again";
  EXPECT_TRUE(rbtest::LedgerBalanced(host));
}

// Embedded NULs and encoding 0xFFFF must survive the stub and come back in a distinct string. A
// nil argument reads as length 0, and FromText turns it into a nil result.
TEST_F(BindingTest, StringStubsForwardArgumentsUnchanged) {
  Value s = Value::AdoptString(host.NewString(std::string("a\0b", 3)));
  Value copy = host.CallGlobal("Rebuild", {s, Value::Integer(0xFFFF)});
  EXPECT_EQ(host.Text(copy), std::string("a\0b", 3));
  EXPECT_EQ(host.Encoding(copy.string()), 0xFFFFu);
  EXPECT_NE(copy.string(), s.string()) << "a new string, not the argument";
  EXPECT_EQ(host.CallGlobal("TextLength", {Value::NilString()}).integer(), 0);
  EXPECT_TRUE(host.CallGlobal("FromText", {Value::NilString()}).IsNil());
}

// ProbeData puts count at offset 0 and bumped right after it, so data[0] and data[1] read those
// two fields through the class's instance offset. "Bumped" has no setter, so TrySet must refuse.
TEST_F(BindingTest, InstanceDataFollowsTheClassOffset) {
  const ClassRecord* probe = host.FindClass("Probe");
  const ClassRecord* other = host.FindClass("Other");
  ASSERT_TRUE(probe && other);
  EXPECT_NE(probe->instanceOffset, 0);
  EXPECT_NE(probe->instanceOffset, other->instanceOffset);
  Value p = Value::AdoptObject(host.NewInstance("Probe"));
  host.Set(p.object(), "Count", Value::Integer(-7));
  host.Call(p.object(), "Bump");
  host.Call(p.object(), "Bump");
  EXPECT_EQ(host.Get(p.object(), "Count").integer(), -7);
  EXPECT_EQ(host.Get(p.object(), "Bumped").integer(), 2);
  auto* data = static_cast<int32_t*>(host.InstanceDataOf(p.object()));
  EXPECT_EQ(data[0], -7);
  EXPECT_EQ(data[1], 2);
  std::string error;
  EXPECT_FALSE(host.TrySet(p.object(), "Bumped", Value::Integer(1), &error)) << "no setter: read-only";
}

// A normal load sends no debug output and runs the load hook once. Marker must read back the
// frame's fixed globals value. The two registrations are the two global methods.
TEST(StartupCheck, NormalLoadIsSilentAndRunsTheLoadHookOnce) {
  rbtest::DebugOutputWatch watch;
  Host host;
  rbtest::WatchLedger(host);
  ASSERT_TRUE(rbtest::LoadPlugin(host, "startup_probe_plugin.dll"));
  EXPECT_TRUE(watch.messages().empty()) << watch.messages().front();
  EXPECT_EQ(host.CallGlobal("LoadHookRuns").integer(), 1);
  EXPECT_EQ(static_cast<uint32_t>(host.CallGlobal("Marker").integer()), 0x3C6F6B3Eu);
  EXPECT_EQ(host.Registrations().size(), 2u);
  EXPECT_TRUE(rbtest::LedgerBalanced(host));
}

// Without static initialisers the check prints exactly one message, but loading, registration and
// the hook all still happen.
TEST(StartupCheck, LoadWithoutStaticInitialisersSaysSoOnceAndCarriesOn) {
  rbtest::DebugOutputWatch watch;
  Host host;
  rbtest::WatchLedger(host);
  ASSERT_TRUE(rbtest::LoadPlugin(host, "startup_probe_noinit_plugin.dll"));
  ASSERT_EQ(watch.messages().size(), 1u);
  EXPECT_EQ(watch.messages()[0], "[Quorvin] Error: Globals did not get instantiated as expected.\n");
  EXPECT_EQ(host.Registrations().size(), 2u) << "registration goes on";
  EXPECT_EQ(host.CallGlobal("LoadHookRuns").integer(), 1);
  EXPECT_EQ(static_cast<uint32_t>(host.CallGlobal("Marker").integer()), 0x3C6F6B3Eu);
  EXPECT_TRUE(rbtest::LedgerBalanced(host));
}

}  // namespace
