/*
 * Runs each check in this process against one plug-in DLL and turns what it finds into results for
 * the sink. Most checks build a fresh LoadedHost under a service policy, load the plug-in under a
 * CallGuard, sweep its members through SweepUnder, and pass their Findings to Report, which folds
 * repeats into one result. Facts carries what earlier checks learned into later ones. CheckLoad
 * fills the loaded state, version, records and member counts. The members sweep fills lookups and
 * call counts, which CheckServices and CheckWithheld read, and CheckProcess fills threadStarters,
 * which CheckUnload starts again.
 */
#include "scenarios.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

#include "call_guard.h"
#include "checks.h"
#include "flatness.h"
#include "pe_image.h"
#include "process_state.h"
#include "process_resources.h"
#include "record_checks.h"
#include "sweep.h"
#include "unload_threads.h"

namespace rbcheck {

namespace {

using Clock = std::chrono::steady_clock;
using rbhost::Registration;
using rbhost::Service;
using rbhost::ServicePolicy;

// Several failing calls of one member with one problem read as one result.
void Report(const std::string& id, const std::vector<Finding>& findings, const std::string& passed, const Sink& sink) {
  // Maps (member, message) to its index in `results`; `more` counts the repeats folded into each.
  // For example, three findings for member Foo with message "x" make one result, "x (and 2 more
  // calls alike)".
  std::map<std::pair<std::string, std::string>, int> seen;
  std::vector<CheckResult> results;
  std::vector<int> more;
  for (const Finding& f : findings) {
    auto key = std::make_pair(f.member, f.message);
    auto it = seen.find(key);
    if (it != seen.end()) {
      ++more[it->second];
      continue;
    }
    seen[key] = static_cast<int>(results.size());
    results.push_back(CheckResult{id, f.status, f.member, f.arguments, f.message, 0, ""});
    more.push_back(0);
  }
  for (size_t i = 0; i < results.size(); ++i) {
    if (more[i]) results[i].message += " (and " + std::to_string(more[i]) + " more calls alike)";
  }
  // The passed line goes out only when no result is a failure, so a check with nothing but
  // warnings sends its passed line first and then each warning.
  const bool failed = std::any_of(results.begin(), results.end(), [](const CheckResult& r) { return IsFailure(r.status); });
  if (!failed) sink(CheckResult{id, Status::Passed, "", "", passed, 0, ""});
  for (const auto& r : results) sink(r);
}

std::string KindName(MemberKind kind) { return rbhost::MemberKindName(kind); }

// Set only through KeepLibrariesLoaded; while it is on, each successful Load adds a library
// reference that nothing here gives back.
bool g_keepLoaded = false;

// A fresh host for one check, following `policy`, with the plug-in loaded.
struct LoadedHost {
  // The handler captures `this`, so a LoadedHost must stay where it was made; every use below
  // keeps it as a local.
  explicit LoadedHost(ServicePolicy policy) : host(std::move(policy)) {
    host.SetViolationHandler([this](const std::string& m) { violations.push_back(m); });
  }
  bool Load(const std::string& dll, const std::string& conditions) {
    // The plug-in's entry point runs inside the guard, labelled with the host's conditions, so
    // that what the guard catches during loading is put down to REALPluginMain.
    CallGuard guard;
    guard.Enter("REALPluginMain", "", conditions);
    const bool ok = host.Load(dll, &error);
    guard.Leave();
    // A reference of the check's own keeps the library loaded when the host
    // goes: only the unload check unloads it.
    if (ok && g_keepLoaded) LoadLibraryA(dll.c_str());
    return ok;
  }
  // Loads the plug-in, or reports why it did not load as the check's result.
  bool LoadFor(const CheckRun& run, const std::string& conditions, const Sink& sink) {
    // On failure the host's error text becomes the check's only result, and the caller returns
    // without sweeping.
    if (Load(run.dll, conditions)) return true;
    sink(CheckResult{run.id, Status::Failed, "", "", error, 0, ""});
    return false;
  }
  rbhost::Host host;
  std::vector<std::string> violations;
  std::string error;
};

bool BlamesAMember(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(), [](const Finding& f) { return !f.member.empty(); });
}

// What is still held when a check's own values are gone, when no member
// was already blamed for it.
void ExpectBalanced(const rbhost::Host& host, std::vector<Finding>* findings) {
  // Skipped when nothing is held or when some finding already names a member; otherwise the leak
  // descriptions are joined with "; " into one failure.
  if (host.LiveReferences() == 0 || BlamesAMember(*findings)) return;
  std::string leaks;
  for (const auto& l : host.Leaks()) leaks += (leaks.empty() ? "" : "; ") + l;
  findings->push_back(Finding{Status::Failed, "", "",
                              std::to_string(host.LiveReferences()) + " references still held at the end: " + leaks});
}

// What the host saw outside any member's call. After the calls, a member
// already blamed explains it (one that released a lent block leaves the
// check's own release of that block unheld): it is not reported twice.
void Violations(const std::vector<std::string>& violations, bool afterCalls, std::vector<Finding>* findings) {
  if (afterCalls && BlamesAMember(*findings)) return;
  const std::string when = afterCalls ? "host, while letting go of the check's values: " : "host, while registering: ";
  for (const auto& v : violations) findings->push_back(Finding{Status::Failed, "", "", when + v});
}

}  // namespace

// --------------------------------------------------------------- load

namespace {

// Exports REALPluginMain once, undecorated, and nothing else.
void CheckExports(const std::string& dll, std::vector<Finding>* load) {
  // Any export whose name contains REALPluginMain without being equal to it counts as decorated
  // and never as "others", so it raises no warning of its own.
  const PeTables pe = ReadPeTables(dll);
  if (!pe.ok) {
    load->push_back(Finding{Status::Failed, "", "", "cannot read its export table: " + pe.error});
  } else {
    int undecorated = 0;
    std::string decorated, others;
    for (const auto& e : pe.exports) {
      if (e == "REALPluginMain") {
        ++undecorated;
      } else if (e.find("REALPluginMain") != std::string::npos) {
        decorated += " " + e;
      } else {
        others += " " + e;
      }
    }
    // Decorated names show up only in this failure. With one undecorated export they are not
    // reported at all; with none, the message reads, for instance, "exports REALPluginMain 0 times
    // undecorated; decorated: _X".
    if (undecorated != 1)
      load->push_back(Finding{Status::Failed, "", "",
                              "exports REALPluginMain " + std::to_string(undecorated) + " times undecorated" +
                                  (decorated.empty() ? "" : "; decorated:" + decorated)});
    if (!others.empty()) load->push_back(Finding{Status::Warning, "", "", "exports more than REALPluginMain:" + others});
  }
}

}  // namespace

// Feeds both the load and records results, but fills facts whether or not either is selected,
// because later checks read those facts.
void CheckLoad(const CheckRun& run, Facts& facts, const Sink& sink) {
  std::vector<Finding> load;
  // A missing file, or one that is no DLL of this build, gets one clear
  // message, the load's below: its export table would only repeat it.
  if (rbhost::LibraryFileProblem(run.dll).empty()) CheckExports(run.dll, &load);
  LoadedHost loaded{ServicePolicy()};
  std::string summary;
  // On failure facts.loaded is left as it was, and the records check below is then reported as
  // skipped.
  if (!loaded.Load(run.dll, "a normal host")) {
    load.push_back(Finding{Status::Failed, "", "", loaded.error});
  } else {
    facts.loaded = true;
    facts.announcedVersion = loaded.host.AnnouncedVersion();
    facts.Catalogue(loaded.host, run.dll);
    // A negative announced version means the plug-in announced none; any other mismatch with
    // kPluginInterfaceVersion names both numbers.
    if (facts.announcedVersion != kPluginInterfaceVersion)
      load.push_back(Finding{Status::Failed, "", "",
                             facts.announcedVersion < 0
                                 ? "announced no plug-in interface version"
                                 : "announced interface version " + std::to_string(facts.announcedVersion) + ", not " +
                                       std::to_string(kPluginInterfaceVersion)});
    if (facts.records.empty()) load.push_back(Finding{Status::Failed, "", "", "registered nothing"});
    // The version comes before any record, so that a host knows how to read
    // them. Asking for other services first harms no host.
    if (loaded.host.RegisteredBeforeVersion() > 0)
      load.push_back(Finding{Status::Failed, "", "",
                             "registered " + std::to_string(loaded.host.RegisteredBeforeVersion()) +
                                 " record(s) before announcing its version with RegisterPluginVersion"});
    const auto& asked = loaded.host.Lookups();
    // Only the first lookup is compared; later ones are not examined.
    if (!asked.empty() && asked.front() != "RegisterPluginVersion")
      load.push_back(Finding{Status::Warning, "", "",
                             "asked for \"" + asked.front() +
                                 "\" before RegisterPluginVersion: harmless, but announcing the version first lets "
                                 "a host refuse an interface it does not know before anything else happens"});
    Violations(loaded.violations, false, &load);
    const std::vector<Member> members = Discover(loaded.host, loaded.host.Registrations());
    // Counts members by their kind's name, the per-kind totals that a report can show.
    for (const Member& m : members) ++facts.members[KindName(m.kind)];
    summary = "registered " + std::to_string(facts.records.size()) + " records, " + std::to_string(members.size()) +
              " members";
  }
  if (run.options->Selects("records")) {
    if (!facts.loaded) {
      sink(CheckResult{"records", Status::Skipped, "", "", "the plug-in did not load", 0, ""});
    } else {
      PluginDescription description;
      CheckRecords(loaded.host, run.dll, &description);
      std::vector<Finding> records;
      for (const auto& p : description.problems) {
        if (p.record == "plug-in") continue;  // the version: the load check's
        // A problem is filed under its member, or under its record when it names no member, and
        // the record name stays in brackets in the message.
        records.push_back(Finding{Status::Failed, p.member.empty() ? p.record : p.member, "", p.message + " [" + p.record + "]"});
      }
      facts.recordsOk = records.empty();
      Report("records", records, "every record well formed", sink);
    }
  }
  // Load comes after records. When loading failed its summary is empty, but the load failure
  // already in `load` keeps the empty passed line from being sent.
  if (run.options->Selects("load")) Report("load", load, summary, sink);
}

// --------------------------------------------------------------- sweeps

namespace {

// The registrations to sweep under a host that may have kept the plug-in
// from registering: those of a normal host, found again in the library as
// loaded now, and whatever only this host saw.
std::vector<Registration> ToSweep(const rbhost::Host& host, const Facts& facts, const std::string& dll) {
  // Starts from the normal host's registrations, rebased to where the library is loaded now. Each
  // registration this host saw from the same file is added unless one with the same kind, class
  // record and method record is already there; registrations of other plug-ins are ignored.
  std::vector<Registration> regs = facts.Rebased(dll);
  const std::string file = rbhost::FileNameOf(dll);
  for (const Registration& r : host.Registrations()) {
    if (r.plugin != file) continue;
    const bool known = std::any_of(regs.begin(), regs.end(), [&](const Registration& k) {
      return k.kind == r.kind && k.classRecord == r.classRecord && k.methodRecord == r.methodRecord;
    });
    if (!known) regs.push_back(r);
  }
  return regs;
}

struct SweepOutcome {
  std::vector<Finding> findings;
  SweepReport report;
  size_t members = 0;
  // Copied from run.skipMembers alone; members left out through Options::SkipsMember are not
  // counted here.
  size_t leftOut = 0;  // after they ended an earlier attempt
};

SweepOutcome SweepUnder(const CheckRun& run, const Facts& facts, LoadedHost& loaded, const Conditions& conditions,
                        const SweepOptions& sweepOptions) {
  SweepOutcome out;
  // Violations from registration are reported first and then cleared, so anything found later
  // belongs to the sweep or the teardown.
  Violations(loaded.violations, false, &out.findings);
  loaded.violations.clear();
  {
    Fixtures fixtures(loaded.host, "rbcheck");
    Profile profile = run.options->profile ? run.options->profile(loaded.host, fixtures) : Profile();
    const std::vector<Member> members =
        Discover(loaded.host, conditions.Normal() ? loaded.host.Registrations() : ToSweep(loaded.host, facts, run.dll));
    out.members = members.size();
    out.leftOut = run.skipMembers.size();
    SweepOptions options = sweepOptions;
    // Indices in skipMembers point into `members`, so the earlier attempt must have discovered the
    // same list in the same order.
    options.skipMembers = run.skipMembers;
    for (size_t i = 0; i < members.size(); ++i) {
      if (run.options->SkipsMember(members[i])) options.skipMembers.insert(i);
    }
    out.report = Sweep(loaded.host, fixtures, profile, members, conditions, options);
    out.findings.insert(out.findings.end(), out.report.findings.begin(), out.report.findings.end());
    if (profile.cleanUp) profile.cleanUp();
  }
  Violations(loaded.violations, true, &out.findings);
  // Balance is checked only when the conditions count references, because without counting the
  // host cannot end balanced.
  if (conditions.CountsReferences()) ExpectBalanced(loaded.host, &out.findings);
  return out;
}

std::string Calls(const SweepOutcome& o) {
  // For example, 40 calls, 10 members and 2 left out read "40 calls of 8 members (2 left out)".
  std::string text = std::to_string(o.report.calls) + " calls of " + std::to_string(o.members - o.leftOut) + " members";
  if (o.leftOut) text += " (" + std::to_string(o.leftOut) + " left out)";
  if (o.report.notRegistered)
    text += " (" + std::to_string(o.report.notRegistered) + " of classes this host did not register, not callable)";
  return text;
}

void SweepMembers(const CheckRun& run, Facts& facts, const Sink& sink, int randomCalls) {
  LoadedHost loaded{ServicePolicy()};
  if (!loaded.LoadFor(run, "a normal host", sink)) return;
  SweepOptions options;
  options.randomCalls = randomCalls;
  options.seed = run.options->seed;
  const SweepOutcome o = SweepUnder(run, facts, loaded, Conditions(), options);
  // Only the plain members sweep records lookups: names for which facts.AsksFor is true are
  // dropped, and a name that is no known service gets a call count of 0.
  if (randomCalls == 0) {
    facts.lookups.clear();
    for (const auto& name : loaded.host.Lookups()) {
      if (!facts.AsksFor(name)) facts.lookups.push_back(name);
    }
    for (const auto& name : facts.lookups) {
      const auto service = rbhost::ServiceNamed(name);
      facts.calls[name] = service ? loaded.host.CallCount(*service) : 0;
    }
  }
  Report(run.id, o.findings, Calls(o), sink);
}

// The members sweep again, with the process's state compared around every
// call; the members that leave a thread running are remembered for unload.
}  // namespace

void CheckMembers(const CheckRun& run, Facts& facts, const Sink& sink) { SweepMembers(run, facts, sink, 0); }

void CheckRandomArguments(const CheckRun& run, Facts& facts, const Sink& sink) {
  // Eight random calls per member at strictness 6 or below, rising with strictness: strictness 7
  // gives 16, and 10 gives 40.
  SweepMembers(run, facts, sink, 8 * std::max(run.options->strictness - 5, 1));
}

// Reads only facts.lookups. If the members sweep has not filled them, the list is empty and the
// check passes with "asks for 0 services".
void CheckServices(const CheckRun& run, Facts& facts, const Sink& sink) {
  std::vector<Finding> findings;
  for (const auto& name : facts.lookups) {
    if (!rbhost::ServiceNamed(name))
      findings.push_back(Finding{Status::Warning, "", "", "asks for \"" + name + "\", which this host does not offer"});
  }
  if (findings.empty()) {
    sink(CheckResult{run.id, Status::Passed, "", "",
                     "asks for " + std::to_string(facts.lookups.size()) + " services, all offered", 0, ""});
    return;
  }
  for (const Finding& f : findings) sink(CheckResult{run.id, f.status, "", "", f.message, 0, ""});
}

void CheckProcess(const CheckRun& run, Facts& facts, const Sink& sink) {
  LoadedHost loaded{ServicePolicy()};
  if (!loaded.LoadFor(run, "a normal host", sink)) return;
  OwnStandardHandles handles;
  SweepOptions options;
  // With process state on, each call's ProcessWatch compares process state, and members seen
  // starting threads are copied into facts for the unload check.
  options.processState = true;
  const SweepOutcome o = SweepUnder(run, facts, loaded, Conditions(), options);
  facts.threadStarters.assign(o.report.threadStarters.begin(), o.report.threadStarters.end());
  Report(run.id, o.findings, Calls(o), sink);
}

namespace {

bool IsRegistrationService(const std::string& s) {
  return s == "PluginRegisterClass" || s == "PluginRegisterClassExtension" || s == "PluginRegisterMethod";
}

Registration::Kind KindRegisteredBy(const std::string& s) {
  if (s == "PluginRegisterClass") return Registration::Kind::Class;
  if (s == "PluginRegisterClassExtension") return Registration::Kind::Extension;
  // Any name that is not one of the two class services maps to GlobalMethod, so this is only
  // meaningful after IsRegistrationService has returned true.
  return Registration::Kind::GlobalMethod;
}

const char* KindText(int kind) {
  switch (static_cast<Registration::Kind>(kind)) {
    case Registration::Kind::Class: return "classes";
    case Registration::Kind::Extension: return "class extensions";
    case Registration::Kind::GlobalMethod: return "global methods";
  }
  // Reached only when the int is none of the three kinds.
  return "records";
}

}  // namespace

// Under a host without the service: the rest registers as before, the
// version is announced unless that is what is missing, and every member
// answers; a null answer remembered is a warning.
void CheckWithheld(const CheckRun& run, Facts& facts, const Sink& sink) {
  // Only the first of the check's services is withheld.
  const std::string service = ServiceName(run.services.at(0));
  const auto withheld = std::optional<rbhost::Service>(run.services.at(0));
  Conditions conditions;
  conditions.missing = {service};
  ServicePolicy policy = ServicePolicy().Withhold(*withheld);
  if (!conditions.CountsReferences()) policy.KeepNoReferenceCounts();
  LoadedHost loaded{policy};
  if (!loaded.LoadFor(run, conditions.Describe(), sink)) return;
  std::vector<Finding> findings;
  const int version = loaded.host.AnnouncedVersion();
  // When the version service itself is withheld, a different announced version is expected and not
  // compared.
  if (service != "RegisterPluginVersion" && version != facts.announcedVersion)
    findings.push_back(Finding{Status::Failed, "", "", "announced version " + std::to_string(version) + ", not " +
                                                       std::to_string(facts.announcedVersion)});
  std::map<int, int> registered;
  for (const auto& r : loaded.host.Registrations()) ++registered[static_cast<int>(r.kind)];
  // Withholding a registration service drops the kind it registers, and every other kind must
  // match its normal count exactly. Withholding any other service only requires each kind to
  // appear at least once. For example, withholding PluginRegisterMethod with a normal {Class: 3,
  // GlobalMethod: 5} skips GlobalMethod and requires exactly 3 classes.
  for (const auto& [kind, count] : facts.registered) {
    const bool lost = IsRegistrationService(service) && kind == static_cast<int>(KindRegisteredBy(service));
    if (lost) continue;  // nothing to register it with
    const bool same = IsRegistrationService(service) ? registered[kind] == count : registered[kind] >= 1;
    if (!same)
      findings.push_back(Finding{Status::Failed, "", "",
                                 "registered " + std::to_string(registered[kind]) + " " + KindText(kind) + ", not " +
                                     std::to_string(count)});
  }
  const SweepOutcome o = SweepUnder(run, facts, loaded, conditions, SweepOptions());
  findings.insert(findings.end(), o.findings.begin(), o.findings.end());
  const int asked = loaded.host.LookupCount(service);
  const auto used = facts.calls.find(service);
  if (asked < 1)
    findings.push_back(Finding{Status::Failed, "", "", "never asked for " + service + " although a normal host saw it asked for"});
  // A host's answers do not change while it runs, so keeping a null answer
  // harms none; asking again only helps a host that is still starting up.
  if (service != "RegisterPluginVersion" && used != facts.calls.end() && used->second > 1 && asked < 2)
    findings.push_back(Finding{Status::Warning, "", "",
                               "asked for " + service + " " + std::to_string(asked) +
                                   " time(s) although a normal host saw it used " + std::to_string(used->second) +
                                   " times: a null answer was remembered (harmless to a host; asking again at each "
                                   "use lets the plug-in work once the service is there)"});
  Report(run.id, findings, Calls(o) + "; asked for it " + std::to_string(asked) + " times", sink);
}

// Every service of the check answers nil at once. Each name must map back to a service through
// ServiceNamed, because the result is dereferenced without a test.
void CheckNil(const CheckRun& run, Facts& facts, const Sink& sink) {
  std::vector<std::string> services;
  for (Service s : run.services) services.push_back(ServiceName(s));
  ServicePolicy policy;
  Conditions conditions;
  for (const auto& s : services) {
    policy.AnswerNil(*rbhost::ServiceNamed(s));
    conditions.missing.insert(s);
  }
  LoadedHost loaded{policy};
  if (!loaded.LoadFor(run, conditions.Describe(), sink)) return;
  std::vector<Finding> findings;
  std::map<int, int> registered;
  for (const auto& r : loaded.host.Registrations()) ++registered[static_cast<int>(r.kind)];
  // Unlike the withheld check, the counts per kind must equal those of the normal host exactly.
  if (registered != facts.registered)
    findings.push_back(Finding{Status::Failed, "", "", "registered other records than under a normal host"});
  const SweepOutcome o = SweepUnder(run, facts, loaded, conditions, SweepOptions());
  findings.insert(findings.end(), o.findings.begin(), o.findings.end());
  Report(run.id, findings, Calls(o), sink);
}

void CheckNullResolver(const CheckRun& run, Facts& facts, const Sink& sink) {
  // Every service is withheld and no references are counted, so SweepUnder skips the balance check
  // for this run.
  LoadedHost loaded{ServicePolicy().WithholdAll().KeepNoReferenceCounts()};
  Conditions conditions;
  conditions.all = true;
  if (!loaded.LoadFor(run, conditions.Describe(), sink)) return;
  const SweepOutcome o = SweepUnder(run, facts, loaded, conditions, SweepOptions());
  Report(run.id, o.findings, Calls(o), sink);
}

// --------------------------------------------------------------- flatness

void CheckFlat(const CheckRun& run, Facts&, const Sink& sink) {
  // Runs each member's normal call in a loop for CheckFlatness and blames host violations on the
  // member whose loop is running.
  LoadedHost loaded{ServicePolicy()};
  if (!loaded.LoadFor(run, "a normal host", sink)) return;
  std::vector<Finding> findings;
  Violations(loaded.violations, false, &findings);
  loaded.violations.clear();
  std::string summary;
  {
    Fixtures fixtures(loaded.host, "rbcheck");
    Profile profile = run.options->profile ? run.options->profile(loaded.host, fixtures) : Profile();
    const std::vector<Member> members = Discover(loaded.host, loaded.host.Registrations());
    auto guard = std::make_shared<CallGuard>();
    // Violations answer to the member whose loop is running (the destructor
    // for the instances a constructor's loop makes); each is kept once with
    // a count, so that the check's own records do not grow with the calls.
    auto blamed = std::make_shared<std::string>();
    std::vector<FlatLoop> loops;
    for (size_t i = 0; i < members.size(); ++i) {
      const Member& m = members[i];
      // With no repetitions function in the profile, n is -1; n of 0 leaves the member out, as do
      // unreachable and skipped members.
      const int n = profile.repetitions ? profile.repetitions(m) : -1;
      if (n == 0 || !m.unreachable.empty() || run.skipMembers.count(i) || run.options->SkipsMember(m)) continue;
      auto call = NormalCall(loaded.host, fixtures, profile, m);
      const std::string name = m.BasicName();
      std::string answerable = name;
      // A constructor's loop makes instances that its class's destructor tears down, so violations
      // are put down to that destructor; if several match, the last one wins.
      if (m.kind == MemberKind::Constructor) {
        for (const Member& d : members) {
          if (d.kind == MemberKind::Destructor && d.owner == m.owner) answerable = d.BasicName();
        }
      }
      const int index = static_cast<int>(i);
      // Each loop copies shared pointers, so all loops share one guard and one blamed name; every
      // call writes its name before running.
      loops.push_back(FlatLoop{name, n, n > 0, [guard, call, name, answerable, blamed, index] {
                                 *blamed = answerable;
                                 guard->Enter(name, "", "a normal host", index);
                                 call();
                                 guard->Leave();
                               },
                               m.kind == MemberKind::Setter || m.kind == MemberKind::ExtensionSetter ? "assigned" : ""});
    }
    std::map<std::pair<std::string, std::string>, int> violations;
    // This handler refers to locals of the block, so it is swapped back to loaded.violations below
    // before the block ends.
    loaded.host.SetViolationHandler([&](const std::string& m) { ++violations[{*blamed, m}]; });
    // The sequence of lookups would grow with every call that asks again.
    loaded.host.RecordLookupSequence(false);
    const FlatnessReport report = CheckFlatness(loaded.host, loops, FlatnessPlan::ForStrictness(run.options->strictness));
    for (const auto& [key, count] : violations)
      findings.push_back(Finding{Status::Failed, key.first, "",
                                 "host: " + key.second + (count > 1 ? " (" + std::to_string(count) + " times)" : "")});
    for (const FlatLeak& leak : report.leaks)
      findings.push_back(Finding{Status::Failed, leak.member, leak.detail, leak.message});
    summary = std::to_string(loops.size()) + " members, " + report.Summary();
    if (profile.cleanUp) profile.cleanUp();
    loaded.host.SetViolationHandler([&](const std::string& m) { loaded.violations.push_back(m); });
  }
  Violations(loaded.violations, true, &findings);
  // Always checked here, because this check runs under a normal host, which counts references.
  ExpectBalanced(loaded.host, &findings);
  Report(run.id, findings, summary, sink);
}

// --------------------------------------------------------------- unload

void CheckUnload(const CheckRun& run, Facts& facts, const Sink& sink) {
  std::vector<Finding> findings;
  // What the plug-in imports stays loaded, so that handles those libraries
  // keep are not counted against the plug-in.
  const PeTables pe = ReadPeTables(run.dll);
  // Loading the imports first, and never letting them go, puts their handles into the "before"
  // count, so handles they open are not charged to the plug-in.
  for (const auto& dll : pe.importedDlls) LoadLibraryA(dll.c_str());
  CallGuard guard;
  std::string summary;
  {
    rbhost::Host host;
    // Counted before the plug-in loads, so "after" minus "before" is what loading, running threads
    // and unloading left behind; a negative count means the system gave none.
    const int before = CountProcessHandles();
    guard.Enter("REALPluginMain", "", "a normal host");
    std::string error;
    const bool ok = host.Load(run.dll, &error);
    guard.Leave();
    if (!ok) {
      sink(CheckResult{run.id, Status::Failed, "", "", error, 0, ""});
      return;
    }
    // Restarts the threads of the members the process check remembered, so that unloading must
    // stop them; StillRunning then reports any that outlive it.
    const std::map<DWORD, std::string> threads = StartThreadsOf(host, run, facts.threadStarters);
    guard.Enter("", "", "unloading");
    // Faults the plug-in handles itself are caught only while it unloads, and catching is switched
    // off again straight after.
    CallGuard::CatchHandledFaults(true);
    host.UnloadPlugins();
    CallGuard::CatchHandledFaults(false);
    guard.Leave();
    for (Finding& f : StillRunning(threads)) findings.push_back(std::move(f));
    const int after = CountProcessHandles();
    if (before < 0 || after < 0) {
      findings.push_back(Finding{Status::Warning, "", "", "this system does not tell how many handles a process holds"});
    } else if (after > before) {
      findings.push_back(Finding{Status::Failed, "", "",
                                 std::to_string(after - before) + " handles left open after unloading (" +
                                     std::to_string(before) + " -> " + std::to_string(after) + ")"});
    }
    // Checked after UnloadPlugins but while the Host object still exists; any reference this
    // process still holds keeps the module mapped.
    if (GetModuleHandleA(run.dll.c_str()))
      findings.push_back(Finding{Status::Warning, "", "", "still loaded after the host let it go"});
    summary = "unloaded; handles " + std::to_string(before) + " -> " + std::to_string(after);
  }
  Report(run.id, findings, summary, sink);
}


void KeepLibrariesLoaded(bool keep) { g_keepLoaded = keep; }

void RunCheckHere(const CheckRun& run, Facts& facts, const Sink& sink) {
  const Check* check = FindCheck(run.id);
  // An unknown id, or a check with no run function, yields a single failure instead of a crash.
  if (!check || !check->run) return sink(CheckResult{run.id, Status::Failed, "", "", "no such check", 0, ""});
  CheckRun given = run;
  // The check's own service list replaces whatever the caller put in run.services.
  given.services = check->services;
  check->run(given, facts, sink);
}

}  // namespace rbcheck
