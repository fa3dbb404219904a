// Every function of one plug-in, with hostile arguments and under hostile
// hosts: no crash, no hang, no heap damage, the ledger balanced, and each
// member answering as it must when what it needs is missing.
#include <algorithm>
#include <map>
#include <optional>

#include "sweep.h"

namespace hostile {
namespace {

using rbhost::Registration;

::testing::AssertionResult Clean(const SweepReport& report) {
  if (report.failures.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << report.failures.size() << " of " << report.calls << " calls went wrong:";
  size_t shown = 0;
  for (const auto& f : report.failures) {
    if (++shown > 40) {
      failure << "\n  ...";
      break;
    }
    failure << "\n  " << f;
  }
  return failure;
}

// Sweeps what `host` has loaded: its own registrations, or the records of
// `catalogue` found again in the library as loaded now.
SweepReport SweepLoaded(rbhost::Host& host, const Conditions& conditions, const Catalogue* catalogue) {
  Fixtures fixtures(host, "rbhostile");
  Sandbox sandbox = MakeSandbox(host, fixtures);
  std::vector<Registration> registrations = catalogue ? catalogue->Rebased() : host.Registrations();
  SweepReport report = Sweep(host, fixtures, sandbox, Discover(host, registrations), conditions);
  if (sandbox.cleanUp) sandbox.cleanUp();
  return report;
}

// Calls of a looked-up name; a name that is no service is never called.
int CallsOf(const rbhost::Host& host, const std::string& name) {
  std::optional<rbhost::Service> service = rbhost::ServiceNamed(name);
  return service ? host.CallCount(*service) : 0;
}

// What a normal host saw: the records, the services bound, how often each
// was called.
struct Reference {
  Catalogue catalogue;
  std::vector<std::string> services;  // in order of first lookup
  std::map<std::string, int> calls;
  std::map<Registration::Kind, int> registered;
  bool unloaded = false;
};

const Reference& ReferenceRun() {
  static Reference ref = [] {
    Reference r;
    {
      rbhost::Host host;
      rbtest::WatchLedger(host);
      EXPECT_TRUE(rbtest::LoadPlugin(host, kPluginDll));
      r.catalogue = Catalogue::Of(host, kPluginDll);
      SweepReport report = SweepLoaded(host, Conditions(), nullptr);
      EXPECT_TRUE(Clean(report));
      for (const auto& name : host.Lookups()) {
        if (std::find(r.services.begin(), r.services.end(), name) == r.services.end()) r.services.push_back(name);
      }
      for (const auto& name : r.services) r.calls[name] = CallsOf(host, name);
      for (const auto& reg : host.Registrations()) ++r.registered[reg.kind];
    }
    // Every later host must load the library afresh, its service slots empty.
    r.unloaded = GetModuleHandleA(kPluginDll) == nullptr;
    return r;
  }();
  return ref;
}

int Count(const std::vector<std::string>& names, const std::string& name) {
  return static_cast<int>(std::count(names.begin(), names.end(), name));
}

bool IsRegistrationService(const std::string& s) {
  return s == "PluginRegisterClass" || s == "PluginRegisterClassExtension" || s == "PluginRegisterMethod";
}

Registration::Kind KindRegisteredBy(const std::string& s) {
  if (s == "PluginRegisterClass") return Registration::Kind::Class;
  if (s == "PluginRegisterClassExtension") return Registration::Kind::Extension;
  return Registration::Kind::GlobalMethod;
}

TEST(HostileArguments, EveryRegisteredFunctionAnswersAndLeavesNoTrace) {
  rbhost::Host host;
  rbtest::WatchLedger(host);
  ASSERT_TRUE(rbtest::LoadPlugin(host, kPluginDll));
  const size_t members = Discover(host, host.Registrations()).size();
  EXPECT_GT(members, 0u) << "nothing registered";
  SweepReport report = SweepLoaded(host, Conditions(), nullptr);
  EXPECT_GE(report.calls, static_cast<int>(members));
  EXPECT_TRUE(Clean(report));
  EXPECT_TRUE(rbtest::LedgerBalanced(host));
}

TEST(HostileHost, EachBoundServiceWithheldInTurn) {
  const Reference& ref = ReferenceRun();
  ASSERT_TRUE(ref.unloaded) << kPluginDll << " stayed loaded after its host went away";
  ASSERT_FALSE(ref.services.empty());
  for (const std::string& service : ref.services) {
    SCOPED_TRACE("withheld: " + service);
    rbhost::Host host;
    rbtest::WatchLedger(host);
    std::optional<rbhost::Service> withheld = rbhost::ServiceNamed(service);
    ASSERT_TRUE(withheld) << service << " is no host service";
    host.SetPolicy(rbhost::ServicePolicy().Withhold(*withheld));
    ASSERT_TRUE(rbtest::LoadPlugin(host, kPluginDll));

    // The frame's part: version announced unless that is what is missing,
    // registration through the other services unchanged.
    EXPECT_EQ(host.AnnouncedVersion(), service == "RegisterPluginVersion" ? -1 : kPluginInterfaceVersion);
    std::map<Registration::Kind, int> registered;
    for (const auto& reg : host.Registrations()) ++registered[reg.kind];
    for (const auto& [kind, count] : ref.registered) {
      if (IsRegistrationService(service) && kind == KindRegisteredBy(service)) {
        EXPECT_EQ(registered[kind], 0) << "registered although " << service << " is missing";
      } else if (IsRegistrationService(service)) {
        EXPECT_EQ(registered[kind], count) << "registrations of kind " << static_cast<int>(kind);
      } else {
        // Other answers may change what is registered (a host without a
        // version number), never whether a kind is registered at all.
        EXPECT_GE(registered[kind], 1) << "registrations of kind " << static_cast<int>(kind);
      }
    }

    Conditions conditions;
    conditions.missing = {service};
    SweepReport report = SweepLoaded(host, conditions, &ref.catalogue);
    EXPECT_TRUE(Clean(report));

    // A withheld service is never called, and is asked for again at each use.
    EXPECT_EQ(CallsOf(host, service), 0);
    const int asked = Count(host.Lookups(), service);
    EXPECT_GE(asked, 1);
    if (ref.calls.at(service) > 1 && service != "RegisterPluginVersion") {
      EXPECT_GE(asked, 2);
    }
    if (conditions.TakesReferencesBack()) {
      EXPECT_TRUE(rbtest::LedgerBalanced(host));
    }
  }
}

TEST(HostileHost, ServicesThatMakeStringsAndObjectsAnswerNil) {
  const Reference& ref = ReferenceRun();
  ASSERT_TRUE(ref.unloaded);
  const std::vector<std::string> makers = {"PluginNewInstance", "REALBuildString", "newMemoryBlock",
                                           "REALpathFromFolderItem", "FolderItemFromPath"};
  std::vector<std::set<std::string>> hosts;
  for (const auto& s : makers) {
    if (ref.calls.count(s)) hosts.push_back({s});  // one the library does not bind changes nothing
  }
  hosts.push_back(std::set<std::string>(makers.begin(), makers.end()));
  for (const auto& nil : hosts) {
    Conditions conditions;
    conditions.missing = nil;
    SCOPED_TRACE(conditions.Describe());
    rbhost::Host host;
    rbtest::WatchLedger(host);
    rbhost::ServicePolicy policy;
    for (const auto& s : nil) policy.AnswerNil(*rbhost::ServiceNamed(s));
    host.SetPolicy(policy);
    ASSERT_TRUE(rbtest::LoadPlugin(host, kPluginDll));
    SweepReport report = SweepLoaded(host, conditions, nullptr);
    EXPECT_TRUE(Clean(report));
    EXPECT_TRUE(rbtest::LedgerBalanced(host));
  }
}

TEST(HostileHost, AResolverThatAnswersNullToEverything) {
  const Reference& ref = ReferenceRun();
  ASSERT_TRUE(ref.unloaded);
  rbhost::Host host;
  rbtest::WatchLedger(host);
  host.SetPolicy(rbhost::ServicePolicy().WithholdAll());
  ASSERT_TRUE(rbtest::LoadPlugin(host, kPluginDll));
  EXPECT_TRUE(host.Registrations().empty());
  EXPECT_EQ(host.AnnouncedVersion(), -1);
  ASSERT_FALSE(host.Lookups().empty());
  EXPECT_EQ(host.Lookups().front(), "RegisterPluginVersion");

  Conditions conditions;
  conditions.all = true;
  SweepReport report = SweepLoaded(host, conditions, &ref.catalogue);
  EXPECT_TRUE(Clean(report));
  EXPECT_EQ(host.TotalServiceCalls(), 0) << "a service was called that the resolver never gave";
  EXPECT_TRUE(rbtest::LedgerBalanced(host));
}

}  // namespace
}  // namespace hostile
