// The harness against a plug-in with known faults: the sweep, the call guard
// and the flatness check each name the faulty members planted for them, and
// no other member.
#include <algorithm>
#include <climits>
#include <cstdio>

#include "call_guard.h"
#include "child_process.h"
#include "flatness.h"
#include "resources.h"
#include "sweep.h"

namespace hostile {

const char* const kPluginDll = "faulty_probe_plugin.dll";

// Fine answers its argument, Twice twice its argument (wrapping).
Sandbox MakeSandbox(rbhost::Host&, Fixtures&) {
  Sandbox s;
  s.check = [](const Member& m, const rbhost::Value&, const std::vector<rbhost::Value>& args,
               const rbhost::Value& result, const Conditions&) -> std::string {
    if (args.empty()) return "";
    int32_t expected;
    if (m.Is("Faulty", "Fine")) {
      expected = args[0].integer();
    } else if (m.Is("Faulty", "Twice")) {
      expected = static_cast<int32_t>(static_cast<uint32_t>(args[0].integer()) * 2u);
    } else {
      return "";
    }
    return result.integer() == expected ? "" : "should answer " + std::to_string(expected);
  };
  return s;
}

namespace {

// The members that end the process; each is swept in a child of its own.
bool EndsTheProcess(const Member& m) { return m.Is("Faulty", "Crash") || m.Is("Faulty", "Hang"); }

class Harness : public ::testing::Test {
 protected:
  void SetUp() override {
    host.SetViolationHandler([](const std::string&) {});  // the sweep reports them itself
    ASSERT_TRUE(rbtest::LoadPlugin(host, kPluginDll));
  }
  const Member* Find(const std::vector<Member>& members, const char* name) {
    for (const auto& m : members) {
      if (m.Is("Faulty", name)) return &m;
    }
    return nullptr;
  }
  rbhost::Host host;
};

struct Planted {
  const char* member;  // as the sweep describes it
  const char* says;    // part of what it reports
};

// Each planted fault, and the words the sweep must find it with.
const Planted kSweepFaults[] = {
    {"Faulty.Label (set)", "string \"normal text\" left held"},
    {"Faulty.Keep(text as String)", "released that is not held"},
    {"Faulty.Leak as Integer", "string \"lost\" left held: 0 -> 1"},
    {"Faulty.WrongType as Faulty", "not a Faulty"},
    {"Faulty.Twice(x as Integer) as Integer", "with (-1): should answer -2 (answered -1)"},
    {"Faulty.Swap(block as MemoryBlock) as Integer", "memoryblock released too often: 1 -> 0"},
    {"Faulty.Swap(block as MemoryBlock) as Integer", "string \"swapped\" left held: 0 -> 1"},
    {"Faulty.Broken(x as", "never called: its declaration does not parse"},
    {"Faulty.Nothing as Integer", "never called: its record names no function"},
    {"Faulty.Scribble", "fails HeapValidate"},
    {"folderitem.FaultyName as String", "string \"dropped\" left held"},
    {"picture.Unreachable as Integer", "never called: it extends picture, a host class the sweep has no object of"},
    {"FaultyGlobal(size as Integer) as Integer", "memoryblock left held: 0 -> 1"},
};

TEST_F(Harness, SweepNamesEachPlantedFaultAndNoOtherMember) {
  std::vector<Member> swept;
  for (const Member& m : Discover(host, host.Registrations())) {
    if (!EndsTheProcess(m)) swept.push_back(m);
  }
  // Swap keeps as many references as it gives back: only a comparison
  // reference by reference sees it.
  int referencesBefore = 0, referencesAfterSwap = 0;
  {
    Fixtures fixtures(host, "rbharness");
    Sandbox sandbox = MakeSandbox(host, fixtures);
    std::vector<Member> swap;
    for (const Member& m : swept) {
      if (m.Is("Faulty", "Swap")) swap.push_back(m);
    }
    ASSERT_EQ(swap.size(), 1u);
    referencesBefore = host.LiveReferences();
    EXPECT_FALSE(Sweep(host, fixtures, sandbox, swap, Conditions()).failures.empty());
    referencesAfterSwap = host.LiveReferences();
    // The fixtures' own release of the blocks Swap released is the host's
    // to report, not this test's.
    host.SetViolationHandler([](const std::string&) {});
  }
  SweepReport report;
  {
    Fixtures fixtures(host, "rbharness");
    Sandbox sandbox = MakeSandbox(host, fixtures);
    report = Sweep(host, fixtures, sandbox, swept, Conditions());
    host.SetViolationHandler([](const std::string&) {});
  }
  EXPECT_EQ(referencesAfterSwap, referencesBefore) << "Swap was meant to leave the sum of references unchanged";

  for (const Planted& p : kSweepFaults) {
    const bool found = std::any_of(report.failures.begin(), report.failures.end(), [&](const Finding& f) {
      return f.member == p.member && f.what.find(p.says) != std::string::npos;
    });
    std::string reported;
    for (const Finding& f : report.failures) {
      if (f.member == p.member) reported += "\n  " + f.what;
    }
    EXPECT_TRUE(found) << p.member << ": not reported as \"" << p.says << "\"; reported:" << reported;
  }
  for (const Finding& f : report.failures) {
    const bool planted = std::any_of(std::begin(kSweepFaults), std::end(kSweepFaults),
                                     [&](const Planted& p) { return f.member == p.member; });
    EXPECT_TRUE(planted) << "reported a member without a planted fault: " << f.what;
  }
  // Every other member was called; the unreachable ones were not.
  for (size_t i = 0; i < swept.size(); ++i) {
    const bool unreachable = !swept[i].unreachable.empty();
    EXPECT_EQ(report.callsPerMember[i] == 0, unreachable) << swept[i].Describe();
  }
  const bool heapBlamedEarly = std::any_of(report.failures.begin(), report.failures.end(), [](const Finding& f) {
    return f.what.find("HeapValidate") != std::string::npos && f.member != "Faulty.Scribble";
  });
  EXPECT_FALSE(heapBlamedEarly) << "heap damage blamed on a member before Scribble";
}

// Under a host that registers no class, the members of the plug-in's class
// are counted, not called and not dropped; those the sweep could never call
// are still faults.
TEST(HarnessHosts, MembersOfAClassTheHostDidNotRegisterAreCounted) {
  Catalogue catalogue;
  {
    rbhost::Host host;
    ASSERT_TRUE(rbtest::LoadPlugin(host, kPluginDll));
    catalogue = Catalogue::Of(host, kPluginDll);
  }
  rbhost::Host host;
  host.SetViolationHandler([](const std::string&) {});
  host.SetPolicy(rbhost::ServicePolicy().Withhold(rbhost::Service::PluginRegisterClass));
  ASSERT_TRUE(rbtest::LoadPlugin(host, kPluginDll));
  std::vector<Member> classMembers;
  for (const Member& m : Discover(host, catalogue.Rebased())) {
    if (m.owner == "Faulty") classMembers.push_back(m);
  }
  // A destructor, Label's getter and setter, and 15 methods.
  ASSERT_EQ(classMembers.size(), 18u);
  Fixtures fixtures(host, "rbharness");
  Sandbox sandbox = MakeSandbox(host, fixtures);
  Conditions conditions;
  conditions.missing = {"PluginRegisterClass"};
  const SweepReport report = Sweep(host, fixtures, sandbox, classMembers, conditions);
  EXPECT_EQ(report.calls, 0);
  EXPECT_EQ(report.notRegistered, 16);
  ASSERT_EQ(report.failures.size(), 2u);
  EXPECT_EQ(report.failures[0].member, "Faulty.Broken(x as");
  EXPECT_EQ(report.failures[1].member, "Faulty.Nothing as Integer");
}

// Faults that end the process, each swept alone in a child that reports
// them as it ends: a crash, a hang, and a service called unchecked under a
// host that withholds it.
struct EndingFault {
  const char* member;
  const char* withheld;  // "" for a normal host
  DWORD exitCode;
  const char* says;
};

const EndingFault kEndingFaults[] = {
    {"Crash", "", 3, "CRASH (exception 0xC0000005) in Faulty.Crash on instance of Faulty [a normal host]"},
    {"Hang", "", 4, "HANG (no answer within the limit) in Faulty.Hang on instance of Faulty [a normal host]"},
    {"Unchecked", "REALBuildString", 3,
     "CRASH (exception 0xC0000005) in Faulty.Unchecked as Integer on instance of Faulty [a host without "
     "REALBuildString]"},
};

TEST(HarnessEndings, TheCallGuardNamesACrashAHangAndAnUncheckedService) {
  for (const EndingFault& fault : kEndingFaults) {
    SCOPED_TRACE(fault.member);
    SetEnvironmentVariableA("RB_HARNESS_MEMBER", fault.member);
    SetEnvironmentVariableA("RB_HARNESS_WITHHELD", fault.withheld);
    const rbtest::ChildResult r = rbtest::RunChild(
        "\"" + rbtest::ProgramPath() + "\" --gtest_also_run_disabled_tests --gtest_filter=HarnessChild.*", 60000);
    SetEnvironmentVariableA("RB_HARNESS_MEMBER", nullptr);
    SetEnvironmentVariableA("RB_HARNESS_WITHHELD", nullptr);
    EXPECT_TRUE(r.finished) << r.output;
    EXPECT_EQ(r.exitCode, fault.exitCode) << r.output;
    EXPECT_NE(r.output.find(fault.says), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("the sweep ended"), std::string::npos) << r.output;
  }
}

// Runs only as the child of the test above: sweeps the one member named.
TEST(HarnessChild, DISABLED_SweepsOneMember) {
  char member[64] = {}, withheld[64] = {};
  ASSERT_TRUE(GetEnvironmentVariableA("RB_HARNESS_MEMBER", member, sizeof member));
  GetEnvironmentVariableA("RB_HARNESS_WITHHELD", withheld, sizeof withheld);
  rbhost::Host host;
  host.SetViolationHandler([](const std::string&) {});
  Conditions conditions;
  if (withheld[0]) {
    host.SetPolicy(rbhost::ServicePolicy().Withhold(*rbhost::ServiceNamed(withheld)));
    conditions.missing = {withheld};
  }
  ASSERT_TRUE(rbtest::LoadPlugin(host, kPluginDll));
  CallGuard::SetHangLimit(2000);
  Fixtures fixtures(host, "rbharness");
  Sandbox sandbox = MakeSandbox(host, fixtures);
  std::vector<Member> one;
  for (const Member& m : Discover(host, host.Registrations())) {
    if (m.Is("Faulty", member)) one.push_back(m);
  }
  ASSERT_EQ(one.size(), 1u);
  SweepReport report = Sweep(host, fixtures, sandbox, one, conditions);
  for (const Finding& f : report.failures) std::printf("%s\n", f.what.c_str());
  std::printf("the sweep ended\n");
}

TEST_F(Harness, SnapshotsSeeHandlesAndMemoryThatStayHeld) {
  constexpr int kCalls = 300;
  Fixtures fixtures(host, "rbharness");
  Sandbox sandbox;
  const std::vector<Member> members = Discover(host, host.Registrations());
  const Member* handle = Find(members, "HoldHandle");
  const Member* grow = Find(members, "Grow");
  const Member* fine = Find(members, "Fine");
  ASSERT_TRUE(handle && grow && fine);
  auto holdHandle = NormalCall(host, fixtures, sandbox, *handle);
  auto growMemory = NormalCall(host, fixtures, sandbox, *grow);
  auto fineCall = NormalCall(host, fixtures, sandbox, *fine);

  const Snapshot before = Snapshot::Take(host);
  for (int i = 0; i < kCalls; ++i) fineCall();
  const Snapshot afterFine = Snapshot::Take(host);
  for (int i = 0; i < kCalls; ++i) holdHandle();
  const Snapshot afterHandles = Snapshot::Take(host);
  for (int i = 0; i < kCalls; ++i) growMemory();
  const Snapshot afterMemory = Snapshot::Take(host);

  EXPECT_EQ(afterFine.handles, before.handles);
  EXPECT_EQ(afterFine.references, before.references);
  EXPECT_GE(afterHandles.handles - afterFine.handles, kCalls) << "handles never closed";
  EXPECT_GE(afterMemory.privateBytes - afterHandles.privateBytes, kCalls * 60LL * 1024) << "memory never freed";
}

// The flatness check names the members that keep handles, large blocks, and
// 64 bytes a call on a path slow enough to be cut to the time budget; the
// same loops without a fault pass.
TEST_F(Harness, FlatnessNamesEachLeakingMemberAndNoOther) {
  Fixtures fixtures(host, "rbharness");
  Sandbox sandbox = MakeSandbox(host, fixtures);
  const std::vector<Member> members = Discover(host, host.Registrations());
  struct Case {
    const char* member;
    int repetitions;  // 0: as the time budget allows
    bool leaks;
  };
  const Case cases[] = {{"Fine", 0, false}, {"HoldHandle", 600, true}, {"Grow", 600, true}, {"SlowLeak", 0, true}};
  std::vector<FlatLoop> loops;
  for (const Case& c : cases) {
    const Member* m = Find(members, c.member);
    ASSERT_TRUE(m) << c.member;
    loops.push_back(FlatLoop{m->Describe(), c.repetitions, c.repetitions > 0, NormalCall(host, fixtures, sandbox, *m)});
  }
  const std::vector<std::string> faults = FlatnessFaults(host, loops);
  for (const Case& c : cases) {
    const std::string name = "Faulty." + std::string(c.member) + " ";
    const bool named = std::any_of(faults.begin(), faults.end(),
                                   [&](const std::string& f) { return f.rfind(name, 0) == 0; });
    EXPECT_EQ(named, c.leaks) << c.member << (c.leaks ? " was not named" : " was named");
  }
  // SlowLeak was cut to the budget, not run 100,000 times.
  EXPECT_LT(loops[3].repetitions, 100000);
  for (const auto& f : faults) std::printf("  found: %s\n", f.c_str());
}

}  // namespace
}  // namespace hostile
