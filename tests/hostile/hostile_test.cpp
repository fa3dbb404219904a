// Every function of one plug-in, with hostile arguments and under hostile
// hosts: no crash, no hang, no heap damage, the ledger balanced, and each
// member answering as it must when what it needs is missing.
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "sweep.h"

namespace hostile {
namespace {

using rbhost::Registration;

::testing::AssertionResult Clean(const SweepReport& report) {
  if (report.failures.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << report.failures.size() << " faults in " << report.calls << " calls:";
  size_t shown = 0;
  for (const auto& f : report.failures) {
    if (++shown > 40) {
      failure << "\n  ...";
      break;
    }
    failure << "\n  " << f.what;
  }
  return failure;
}

// What each plug-in registers, counted by hand from docs/API.md: a property
// has a getter (a field or a function) and, when it can be written, a
// setter; an assignable extension method has a setter of its own.
struct MemberCounts {
  const char* dll;
  int constructors, destructors, getters, setters, methods, extensionMethods, extensionSetters, globals;
  int ClassMembers() const { return constructors + destructors + getters + setters + methods; }
  int All() const { return ClassMembers() + extensionMethods + extensionSetters + globals; }
};
constexpr MemberCounts kDocumented[] = {
    // dll                          ctor dtor get set meth ext ext= global
    {"shell_plugin.dll",            1,   1,   6,  2,  6,   0,  0,   0},
    {"winreg_plugin.dll",           1,   2,   34, 14, 21,  6,  6,   1},
    {"sysinfo_plugin.dll",          0,   0,   0,  0,  0,   6,  0,   0},
    {"special_folders_plugin.dll",  0,   0,   0,  0,  0,   0,  0,   130},
    {"shortcut_plugin.dll",         0,   0,   0,  0,  0,   0,  0,   1},
    {"mac_file_plugin.dll",         0,   0,   0,  0,  0,   18, 2,   4},
    {"resource_fork_plugin.dll",    0,   0,   0,  0,  0,   0,  0,   6},
};

const MemberCounts* Documented() {
  for (const auto& c : kDocumented) {
    if (rbhost::SameName(c.dll, kPluginDll)) return &c;
  }
  return nullptr;
}

MemberCounts CountByKind(const std::vector<Member>& members) {
  MemberCounts c{kPluginDll, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const Member& m : members) {
    switch (m.kind) {
      case MemberKind::Constructor: ++c.constructors; break;
      case MemberKind::Destructor: ++c.destructors; break;
      case MemberKind::Getter: ++c.getters; break;
      case MemberKind::Setter: ++c.setters; break;
      case MemberKind::Method: ++c.methods; break;
      case MemberKind::ExtensionMethod: ++c.extensionMethods; break;
      case MemberKind::ExtensionSetter: ++c.extensionSetters; break;
      case MemberKind::GlobalMethod: ++c.globals; break;
    }
  }
  return c;
}

std::string Show(const MemberCounts& c) {
  return std::to_string(c.constructors) + " constructors, " + std::to_string(c.destructors) + " destructors, " +
         std::to_string(c.getters) + " getters, " + std::to_string(c.setters) + " setters, " +
         std::to_string(c.methods) + " methods, " + std::to_string(c.extensionMethods) + " extension methods, " +
         std::to_string(c.extensionSetters) + " extension setters, " + std::to_string(c.globals) + " global methods";
}

struct Swept {
  std::vector<Member> members;
  SweepReport report;
};

// Sweeps what `host` has loaded: its own registrations, and with a
// catalogue the records of the catalogue found again in the library as
// loaded now (what a hostile host kept the plug-in from registering).
Swept SweepLoaded(rbhost::Host& host, const Conditions& conditions, const Catalogue* catalogue) {
  Swept swept;
  std::vector<Registration> registrations;
  if (catalogue) {
    registrations = catalogue->Rebased();
    if (registrations.empty()) {
      ADD_FAILURE() << "the records of " << kPluginDll << " were not found again in the library as loaded now";
      return swept;
    }
  }
  // What only this host saw registered (a plug-in that registers more for
  // a host of unknown version) is swept too.
  for (const Registration& r : host.Registrations()) {
    const bool known = std::any_of(registrations.begin(), registrations.end(), [&](const Registration& k) {
      return k.kind == r.kind && k.classRecord == r.classRecord && k.methodRecord == r.methodRecord;
    });
    if (!known) registrations.push_back(r);
  }
  Fixtures fixtures(host, "rbhostile");
  Sandbox sandbox = MakeSandbox(host, fixtures);
  swept.members = Discover(host, registrations);
  swept.report = Sweep(host, fixtures, sandbox, swept.members, conditions);
  if (sandbox.cleanUp) sandbox.cleanUp();
  return swept;
}

// Every member this host registered was among those swept and was called;
// the members that were not called are exactly those of the classes this
// host did not register, `notRegistered` of them. Says what was registered.
void ExpectReached(const rbhost::Host& host, const Conditions& conditions, const Swept& swept, int notRegistered) {
  const auto& registered = host.Members().All();
  std::printf("%s under %s: registered %s; %d calls of %zu members, %d members of classes not registered\n",
              kPluginDll, conditions.Describe().c_str(),
              registered.empty() ? "nothing" : (std::to_string(registered.size()) + " members").c_str(),
              swept.report.calls, swept.members.size(), swept.report.notRegistered);
  EXPECT_EQ(swept.report.notRegistered, notRegistered) << "members of classes this host did not register";
  for (const rbhost::Member& r : registered) {
    bool called = false;
    for (size_t i = 0; i < swept.members.size(); ++i) {
      const Member& m = swept.members[i];
      if (m.kind == r.kind && m.function == r.function && m.owner == r.OwnerName())
        called = called || swept.report.callsPerMember[i] > 0;
    }
    EXPECT_TRUE(called || !r.function) << r.OwnerName() << "." << r.Name() << " (" << rbhost::MemberKindName(r.kind)
                                        << ") was registered and never called";
  }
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
  size_t members = 0;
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
      EXPECT_FALSE(r.catalogue.registrations.empty()) << kPluginDll << " registered nothing";
      r.members = host.Members().All().size();
      const Swept swept = SweepLoaded(host, Conditions(), nullptr);
      EXPECT_TRUE(Clean(swept.report));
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
  const Swept swept = SweepLoaded(host, Conditions(), nullptr);
  const MemberCounts* documented = Documented();
  ASSERT_TRUE(documented) << kPluginDll << " has no documented member count here";
  const MemberCounts found = CountByKind(swept.members);
  EXPECT_EQ(Show(found), Show(*documented)) << "what the records name, and what docs/API.md documents";
  EXPECT_EQ(found.All(), documented->All());
  // Every member the records name was called (a member that was not is
  // among the faults, named).
  EXPECT_TRUE(Clean(swept.report));
  ExpectReached(host, Conditions(), swept, 0);
  EXPECT_TRUE(rbtest::LedgerBalanced(host));
}

TEST(HostileHost, EachBoundServiceWithheldInTurn) {
  ASSERT_TRUE(Documented()) << kPluginDll << " has no documented member count here";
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
    const Swept swept = SweepLoaded(host, conditions, &ref.catalogue);
    EXPECT_TRUE(Clean(swept.report));
    ExpectReached(host, conditions, swept, service == "PluginRegisterClass" ? Documented()->ClassMembers() : 0);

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
    EXPECT_EQ(host.Members().All().size(), ref.members) << "registered under " << conditions.Describe();
    const Swept swept = SweepLoaded(host, conditions, &ref.catalogue);
    EXPECT_TRUE(Clean(swept.report));
    ExpectReached(host, conditions, swept, 0);
    EXPECT_TRUE(rbtest::LedgerBalanced(host));
  }
}

TEST(HostileHost, AResolverThatAnswersNullToEverything) {
  ASSERT_TRUE(Documented()) << kPluginDll << " has no documented member count here";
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
  const Swept swept = SweepLoaded(host, conditions, &ref.catalogue);
  EXPECT_TRUE(Clean(swept.report));
  // Nothing registered: the members of the plug-in's classes cannot be
  // made, its extensions and global methods are called all the same.
  ExpectReached(host, conditions, swept, Documented()->ClassMembers());
  EXPECT_EQ(host.TotalServiceCalls(), 0) << "a service was called that the resolver never gave";
  EXPECT_TRUE(rbtest::LedgerBalanced(host));
}

}  // namespace
}  // namespace hostile
