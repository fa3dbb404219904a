// `rbhost check` run as a user runs it, through rbhost.exe with a JSON
// report, against plug-ins with planted faults: each fault is reported under
// the check that can see it, with its status and member, and no other member
// is blamed; a clean plug-in passes every check; a plug-in whose records are
// wrong is never called; a crash at unload is seen by the unload check alone.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "checks.h"
#include "child_process.h"
#include "files.h"
#include "host.h"
#include "scratch_folder.h"

namespace {

using nlohmann::json;

constexpr char kProbe[] = "faulty_probe_plugin.dll";
constexpr char kRecords[] = "faulty_records_plugin.dll";
constexpr char kUnload[] = "faulty_unload_plugin.dll";
constexpr char kServices[] = "faulty_services_plugin.dll";
constexpr char kClean[] = "clean_probe_plugin.dll";
constexpr char kEndings[] = "faulty_endings_plugin.dll";
constexpr char kIdiomatic[] = "idiomatic_plugin.dll";
constexpr char kProcess[] = "faulty_process_plugin.dll";

// The faulty probe crashes and hangs in every check that calls its members:
// its run takes over a minute, beyond rbtest::RunRbhost's wait.
constexpr DWORD kRunLimitMs = 10 * 60 * 1000;

struct Result {
  std::string id, status, member, arguments, message;
};

std::string Describe(const Result& r) {
  return r.id + " " + r.status + " [" + r.member + "](" + r.arguments + "): " + r.message;
}

bool IsFailure(const Result& r) { return r.status == "failed" || r.status == "crashed" || r.status == "hung"; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Outcome {
  std::string arguments;
  bool started = false, finished = false;
  DWORD exitCode = 0;
  std::string output;  // what rbhost wrote besides the report
  json report;         // discarded when the report does not parse
  double seconds = 0;

  // Why the run cannot be read, or "".
  std::string Problem() const {
    if (!started) return "rbhost.exe did not start";
    if (!finished) return "rbhost check did not end within " + std::to_string(kRunLimitMs / 1000) + " s";
    if (report.is_discarded()) return "the report is not JSON; rbhost wrote:\n" + output;
    return "";
  }

  // The results of one plug-in, in the order reported.
  std::vector<Result> Results(const std::string& file) const {
    std::vector<Result> out;
    for (const json& p : report.value("plugins", json::array())) {
      if (p.value("file", "") != file) continue;
      for (const json& c : p.value("checks", json::array())) {
        out.push_back(Result{c.value("id", ""), c.value("status", ""), c.value("member", ""),
                             c.value("arguments", ""), c.value("message", "")});
      }
    }
    return out;
  }
};

// One run of `rbhost check --format json --timeout-ms 2000 --seed 1 ARGUMENTS`
// for each argument list, shared by the tests that read it.
const Outcome& CheckRun(const std::string& arguments) {
  static std::map<std::string, Outcome> runs;
  auto known = runs.find(arguments);
  if (known != runs.end()) return known->second;
  Outcome& run = runs[arguments];
  run.arguments = arguments;
  rbcheck::ScratchFolder scratch("rbcheck_harness");
  const std::string reportFile = scratch.File("report.json");
  const std::string command = "\"" + rbhost::Host::ProgramFolder() +
                              "\\rbhost.exe\" check --format json --timeout-ms 2000 --seed 1 --output \"" +
                              reportFile + "\" " + arguments;
  const auto began = std::chrono::steady_clock::now();
  const rbcheck::ChildResult child = rbcheck::RunChild(command, kRunLimitMs);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  run.started = child.started;
  run.finished = child.finished;
  run.exitCode = child.exitCode;
  run.output = child.output;
  run.report = json::parse(rbcheck::ReadFile(reportFile), nullptr, false);
  std::printf("timing: rbhost check %s: %.1f s\n", arguments.c_str(), run.seconds);
  return run;
}

// What was reported about `member` (under the check `id`, if given).
std::string Listing(const std::vector<Result>& results, const std::string& member, const std::string& id = "") {
  std::string text;
  for (const Result& r : results) {
    if (r.member == member && (id.empty() || r.id == id)) text += "\n  " + Describe(r);
  }
  return text.empty() ? " nothing" : text;
}

struct Planted {
  const char* check;
  const char* status;
  const char* member;
  const char* says;       // part of the message
  const char* arguments;  // the call's arguments exactly, or null for any
};

// Each planted fault reported under its check, with its status, member and
// words (and arguments, where given).
template <typename Faults>
void ExpectEachReported(const std::vector<Result>& results, const Faults& faults) {
  for (const Planted& p : faults) {
    const bool found = std::any_of(results.begin(), results.end(), [&](const Result& r) {
      return r.id == p.check && r.status == p.status && r.member == p.member && Contains(r.message, p.says) &&
             (!p.arguments || r.arguments == p.arguments);
    });
    EXPECT_TRUE(found) << p.member << " not reported as " << p.check << " " << p.status << " \"" << p.says << "\""
                       << (p.arguments ? std::string(" for (") + p.arguments + ")" : "")
                       << "; reported about it there:" << Listing(results, p.member, p.check);
  }
}

// A failure that names a member names one a fault was planted in.
template <typename Faults>
void ExpectBlamesOnlyPlanted(const Result& r, const Faults& faults) {
  if (!IsFailure(r) || r.member.empty()) return;
  const bool planted =
      std::any_of(std::begin(faults), std::end(faults), [&](const Planted& p) { return r.member == p.member; });
  EXPECT_TRUE(planted) << "blames a member without a planted fault: " << Describe(r);
}

// The checks a run at `strictness` includes, in the order they run.
std::vector<std::string> ChecksAt(int strictness) {
  std::vector<std::string> ids;
  for (const rbcheck::Check& c : rbcheck::AllChecks()) {
    if (c.level <= strictness) ids.push_back(c.id);
  }
  return ids;
}

int Count(const std::vector<Result>& results, const std::string& id) {
  return static_cast<int>(std::count_if(results.begin(), results.end(), [&](const Result& r) { return r.id == id; }));
}

// A withheld.SERVICE or nil.SERVICE check of a service the plug-in never asks
// for, or nil.all when it asks for none that makes a string or an object:
// the only checks a plug-in without faults may have skipped.
bool SkippableFor(const std::string& id, const std::set<std::string>& servicesUsed) {
  if (id == "nil.all") {
    const auto& makers = rbcheck::MakingServices();
    return std::none_of(makers.begin(), makers.end(),
                        [&](rbhost::Service s) { return servicesUsed.count(rbcheck::ServiceName(s)) != 0; });
  }
  for (const std::string prefix : {"withheld.", "nil."}) {
    if (id.rfind(prefix, 0) == 0) return servicesUsed.count(id.substr(prefix.size())) == 0;
  }
  return false;
}

// ------------------------------------------------------------ faulty probe

// The default strictness: every check but random-arguments, which would add
// only the same crashes and hangs, at two seconds a hang.
constexpr int kProbeStrictness = 5;
const Outcome& ProbeRun() { return CheckRun(std::string(kProbe) + " --strictness " + std::to_string(kProbeStrictness)); }

// Each planted fault, under the check that must see it. Crash and Hang show
// under every check that calls them; three checks stand for the rest: each
// reruns without the member that ended it, two such members in one of them.
const Planted kProbeFaults[] = {
    {"members", "failed", "Faulty.Label", "string \"normal text\" left held", nullptr},
    // A string's bytes beyond ASCII read as their Latin-1 characters, once.
    {"members", "failed", "Faulty.Label", "string \"\u00C3\u00A4\u00FF\u00FE high bytes\" left held", nullptr},
    {"members", "failed", "Faulty.Keep", "released that is not held", nullptr},
    {"members", "failed", "Faulty.Leak", "string \"lost\" left held", nullptr},
    {"members", "failed", "Faulty.WrongType", "not a Faulty", nullptr},
    {"members", "failed", "Faulty.Swap", "released too often", nullptr},
    {"members", "failed", "Faulty.Swap", "string \"swapped\" left held", nullptr},
    {"flatness", "failed", "Faulty.HoldHandle", "handle", nullptr},
    {"flatness", "failed", "Faulty.Grow", "bytes", nullptr},
    {"flatness", "failed", "Faulty.SlowLeak", "bytes", nullptr},
    {"members", "crashed", "Faulty.Crash", "0xC0000005", nullptr},
    {"members", "hung", "Faulty.Hang", "no answer within 2000 ms", nullptr},
    {"members", "hung", "Faulty.Stall", "no answer within 2000 ms", "-1"},
    {"flatness", "crashed", "Faulty.Crash", "0xC0000005", nullptr},
    {"flatness", "hung", "Faulty.Hang", "no answer within 2000 ms", nullptr},
    {"withheld.REALBuildString", "crashed", "Faulty.Unchecked", "0xC0000005", nullptr},
    {"withheld.REALBuildString", "crashed", "Faulty.Crash", "0xC0000005", nullptr},
    {"withheld.REALBuildString", "hung", "Faulty.Hang", "no answer within 2000 ms", nullptr},
    {"members", "failed", "Faulty.Scribble", "HeapValidate", nullptr},
    {"members", "failed", "folderitem.FaultyName", "string \"dropped\" left held", nullptr},
    {"members", "failed", "FaultyGlobal", "left held", nullptr},
    {"members", "warning", "picture.Unreachable", "picture", nullptr},
    {"members", "failed", "Doubled.Destructor", "released that is not held", nullptr},
};

// Faults that only some checks can see, or only some calls show: a result
// about them anywhere else is a misreport.
struct Confined {
  const char* member;
  const char* check;      // the only check that may blame it, or null for any
  const char* arguments;  // the only arguments it may be blamed for, or null for any
};
const Confined kConfined[] = {
    {"Faulty.Unchecked", "withheld.REALBuildString", nullptr},  // a normal host answers what it asks
    {"Faulty.HoldHandle", "flatness", nullptr},                 // only handle counts show it
    {"Faulty.Grow", "flatness", nullptr},                       // only memory counts show it
    {"Faulty.SlowLeak", "flatness", nullptr},
    {"Faulty.Stall", nullptr, "-1"},  // hangs for -1 alone
};

TEST(CheckFaultyProbe, ReportsEachPlantedFaultUnderItsCheck) {
  const Outcome& run = ProbeRun();
  ASSERT_EQ(run.Problem(), "");
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  ExpectEachReported(run.Results(kProbe), kProbeFaults);
}

TEST(CheckFaultyProbe, BlamesNoMemberWithoutAPlantedFault) {
  const Outcome& run = ProbeRun();
  ASSERT_EQ(run.Problem(), "");
  for (const Result& r : run.Results(kProbe)) {
    if (r.status == "warning") {
      const bool planted = std::any_of(std::begin(kProbeFaults), std::end(kProbeFaults), [&](const Planted& p) {
        return r.member == p.member && std::string(p.status) == "warning";
      });
      EXPECT_TRUE(planted) << "a warning no fault was planted for: " << Describe(r);
    }
    ExpectBlamesOnlyPlanted(r, kProbeFaults);
    if (!IsFailure(r) || r.member.empty()) continue;
    for (const Confined& c : kConfined) {
      if (r.member != c.member) continue;
      if (c.check) {
        EXPECT_EQ(r.id, c.check) << "blamed under a check that cannot see its fault: " << Describe(r);
      }
      if (c.arguments) {
        EXPECT_EQ(r.arguments, c.arguments) << "blamed for a call it answers: " << Describe(r);
      }
    }
  }
}

// A member that ends the check's process is reported once, the check goes
// on without it (the members after it are still checked), and so do the
// checks after it.
TEST(CheckFaultyProbe, GoesOnAfterACrashOrAHang) {
  const Outcome& run = ProbeRun();
  ASSERT_EQ(run.Problem(), "");
  const std::vector<Result> results = run.Results(kProbe);
  std::map<std::string, int> endings;  // check id and member
  for (const Result& r : results) {
    if (r.status == "crashed" || r.status == "hung") ++endings[r.id + " " + r.member];
  }
  for (const auto& [where, count] : endings) EXPECT_EQ(count, 1) << where << " reported " << count << " times";
  // Scribble comes after Crash, Hang and Stall.
  EXPECT_TRUE(std::any_of(results.begin(), results.end(), [](const Result& r) {
    return r.id == "members" && r.member == "Faulty.Scribble" && r.status == "failed";
  })) << "members after the crash were not checked:" << Listing(results, "Faulty.Scribble");
  for (const std::string& id : ChecksAt(kProbeStrictness)) EXPECT_GE(Count(results, id), 1) << id << " not reported";
  // No static destructor, nothing left open: the unload check passes.
  for (const Result& r : results) {
    if (r.id == "unload") {
      EXPECT_EQ(r.status, "passed") << Describe(r);
    }
  }
}

// In a check that calls members, every problem comes from some member's
// call: a failure that names none leaves the reader to guess.
TEST(CheckFaultyProbe, EveryFailureOfACallNamesItsMember) {
  const Outcome& run = ProbeRun();
  ASSERT_EQ(run.Problem(), "");
  for (const Result& r : run.Results(kProbe)) {
    const bool calls = r.id == "members" || r.id == "process" || r.id == "random-arguments" || r.id == "null-resolver" ||
                       r.id == "flatness" || r.id.rfind("withheld.", 0) == 0 || r.id.rfind("nil.", 0) == 0;
    if (calls && IsFailure(r)) {
      EXPECT_NE(r.member, "") << Describe(r).substr(0, 300);
    }
  }
}

TEST(CheckFaultyProbe, ReportsEachProblemOnce) {
  const Outcome& run = ProbeRun();
  ASSERT_EQ(run.Problem(), "");
  std::map<std::string, int> seen;
  for (const Result& r : run.Results(kProbe)) ++seen[Describe(r)];
  for (const auto& [line, count] : seen) EXPECT_EQ(count, 1) << line;
}

// ------------------------------------------------------------ faulty records

struct RecordFault {
  const char* member;
  const char* says;
};
const RecordFault kRecordFaults[] = {
    {"Faulty.Broken(x as", "does not parse"},
    {"Faulty.Nothing", "null function"},
    {"Faulty.Outside", "lies outside"},
    {"Faulty.Add", "names an unknown type \"Integr\""},
};

TEST(CheckFaultyRecords, NamesEachRecordFaultAndCallsNothing) {
  const Outcome& run = CheckRun(std::string(kRecords) + " --strictness 10");
  ASSERT_EQ(run.Problem(), "");
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  const std::vector<Result> results = run.Results(kRecords);
  for (const RecordFault& f : kRecordFaults) {
    const bool found = std::any_of(results.begin(), results.end(), [&](const Result& r) {
      return r.id == "records" && r.status == "failed" && r.member == f.member && Contains(r.message, f.says);
    });
    EXPECT_TRUE(found) << f.member << " not reported as records failed \"" << f.says
                       << "\"; reported:" << Listing(results, f.member);
  }
  for (const Result& r : results) {
    if (r.id == "records" && IsFailure(r)) {
      const bool planted = std::any_of(std::begin(kRecordFaults), std::end(kRecordFaults),
                                       [&](const RecordFault& f) { return r.member == f.member; });
      EXPECT_TRUE(planted) << "blames a record without a planted fault: " << Describe(r);
    }
  }
  // Reading the records needs a load, which succeeds; nothing is called.
  EXPECT_EQ(Count(results, "load"), 1);
  for (const Result& r : results) {
    if (r.id == "load") {
      EXPECT_EQ(r.status, "passed") << Describe(r);
    }
  }
  for (const std::string& id : ChecksAt(10)) {
    if (id == "records" || id == "load") continue;
    EXPECT_EQ(Count(results, id), 1) << id;
    for (const Result& r : results) {
      if (r.id == id) {
        EXPECT_EQ(r.status, "skipped") << Describe(r);
        EXPECT_TRUE(Contains(r.message, "records")) << Describe(r);
      }
    }
  }
}

// The one result of each check a run at `strictness` includes: those named
// in `faults` with their status and words (and, where given, member), the
// others passed, or skipped for a service the plug-in never asks for.
struct Expected {
  const char* status;
  const char* says;
  const char* member;  // null: not compared
};
void ExpectOnlyTheseFaults(const std::vector<Result>& results, int strictness,
                           const std::set<std::string>& servicesUsed, const std::map<std::string, Expected>& faults) {
  for (const std::string& id : ChecksAt(strictness)) {
    const auto fault = faults.find(id);
    // A check that only warns passes too: its passed line comes first.
    const bool warns = fault != faults.end() && std::string(fault->second.status) == "warning";
    const int count = Count(results, id);
    EXPECT_TRUE(count == 1 || (warns && count == 2)) << id << " reported " << count << " times";
    bool passedLine = false;
    for (const Result& r : results) {
      if (r.id != id) continue;
      if (warns && r.status == "passed" && !passedLine) {
        passedLine = true;
        continue;
      }
      if (fault != faults.end()) {
        EXPECT_EQ(r.status, fault->second.status) << Describe(r);
        if (fault->second.member) {
          EXPECT_EQ(r.member, fault->second.member) << Describe(r);
        }
        EXPECT_TRUE(Contains(r.message, fault->second.says)) << Describe(r);
      } else if (SkippableFor(id, servicesUsed)) {
        EXPECT_TRUE(r.status == "passed" || r.status == "skipped") << Describe(r);
      } else {
        EXPECT_EQ(r.status, "passed") << Describe(r);
      }
    }
  }
}

// ------------------------------------------------------------ faulty unload

// The static destructor crashes: the unload check sees it, and no other,
// since the other checks' processes end without unloading.
TEST(CheckFaultyUnload, OnlyTheUnloadCheckSeesTheCrash) {
  const Outcome& run = CheckRun(std::string(kUnload) + " --strictness 10");
  ASSERT_EQ(run.Problem(), "");
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  ExpectOnlyTheseFaults(run.Results(kUnload), 10, {"RegisterPluginVersion", "PluginRegisterMethod"},
                        {{"unload", {"crashed", "0xC0000005", ""}}});
}

// ------------------------------------------------------------ faulty services

// A service the host does not offer is named in a warning; so is a null
// answer remembered, which harms no host: the run passes.
TEST(CheckFaultyServices, AnUnknownServiceAndARememberedNullWarn) {
  const Outcome& run = CheckRun(kServices);
  ASSERT_EQ(run.Problem(), "");
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  ExpectOnlyTheseFaults(run.Results(kServices), 5, {"RegisterPluginVersion", "PluginRegisterMethod", "REALBuildString"},
                        {{"services", {"warning", "\"REALNoSuchService\"", nullptr}},
                         {"withheld.REALBuildString", {"warning", "a null answer was remembered", nullptr}}});
}

// ------------------------------------------------------------ faulty process

const Outcome& ProcessRun() { return CheckRun(std::string(kProcess) + " --strictness 5"); }

// Each member but Fine and Tidy leaves one thing changed in the process: the
// process check names it with what changed, from what to what. Poke's fault
// lies in a lent string, which every check that calls members sees; members
// stands for them. LeakBrush's GDI objects show only over many calls.
const Planted kProcessFaults[] = {
    {"process", "failed", "ChangeFolder", "left the current folder changed: ", nullptr},
    {"process", "failed", "ChangeFolder", " -> C:\\", nullptr},
    {"process", "failed", "SetPath", "left the environment changed: PATH \"", nullptr},
    {"process", "failed", "SetPath", "-> \"C:\\nowhere\"", nullptr},
    {"process", "failed", "LowerPrecision", "left the x87 control word changed: ", nullptr},
    {"process", "failed", "LowerPrecision", "-> 24-bit", nullptr},
    {"process", "failed", "RoundSse", "left the MXCSR control bits changed: 0x1F80 -> 0x7F80 (rounding nearest -> toward zero)", nullptr},
    {"process", "failed", "QuietErrors", "left the process error mode changed: ", nullptr},
    {"process", "failed", "QuietThreadErrors", "left the thread error mode changed: ", nullptr},
    {"process", "failed", "TakeCrashes", "left the unhandled-exception filter replaced", nullptr},
    {"process", "failed", "EndCom", "COM apartment changed: main single-threaded (main STA) -> COM not initialised", nullptr},
    {"process", "failed", "German", "left the C runtime's locale changed: \"C\" -> \"German", nullptr},
    {"process", "failed", "German", "(decimal point \".\" -> \",\")", nullptr},
    {"process", "failed", "GermanThread", "left the thread locale changed: ", nullptr},
    {"process", "failed", "GermanThread", "-> 0x0407", nullptr},
    {"process", "failed", "SwapOutput", "left the standard output handle replaced", nullptr},
    {"process", "failed", "CloseInput", "closed the standard input handle", nullptr},
    {"process", "warning", "StartWorker", "left a thread running, which starts at faulty_process_plugin.dll+0x", nullptr},
    {"unload", "failed", "StartWorker", "still runs after the plug-in was unloaded", nullptr},
    {"members", "failed", "Poke", "changed the bytes of its String argument 1, which the host lent it", nullptr},
    {"members", "failed", "Poke", "\"normal text\" (11 bytes) -> \"Normal text\" (11 bytes)", nullptr},
    {"process", "failed", "Poke", "changed the bytes of its String argument 1", nullptr},
    {"flatness", "failed", "LeakBrush", "GDI objects", nullptr},
    {"flatness", "failed", "LeakWindow", "USER objects", nullptr},
};

TEST(CheckFaultyProcess, NamesEachMemberWithWhatItLeftChanged) {
  const Outcome& run = ProcessRun();
  ASSERT_EQ(run.Problem(), "");
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  ExpectEachReported(run.Results(kProcess), kProcessFaults);
}

// Wine's brushes also take memory, which would fail LeakBrush by itself:
// the GDI count must show one more object a call.
TEST(CheckFaultyProcess, CountsTheGdiObjectsLeakBrushKeeps) {
  const Outcome& run = ProcessRun();
  ASSERT_EQ(run.Problem(), "");
  std::string message;
  for (const Result& r : run.Results(kProcess)) {
    if (r.id == "flatness" && r.member == "LeakBrush") message = r.message;
  }
  const size_t at = message.find("GDI objects ");
  ASSERT_NE(at, std::string::npos) << message;
  int from = 0, to = 0, calls = 0;
  ASSERT_EQ(std::sscanf(message.c_str() + at, "GDI objects %d -> %d", &from, &to), 2) << message;
  ASSERT_EQ(std::sscanf(message.c_str(), "%*[^0-9]%d calls a round", &calls), 1) << message;
  EXPECT_EQ(to - from, calls) << message;
}

// Every change is put back after it is reported, so no member is blamed for
// another's; a change shows only where the process is compared; and each
// check that found nothing passes.
TEST(CheckFaultyProcess, BlamesNoOtherMemberAndNoOtherCheck) {
  const Outcome& run = ProcessRun();
  ASSERT_EQ(run.Problem(), "");
  const std::vector<Result> results = run.Results(kProcess);
  std::set<std::string> blamedChecks;
  for (const Result& r : results) {
    if (r.status == "passed" || r.status == "skipped") continue;
    blamedChecks.insert(r.id);
    // Poke under any check that calls members; the rest only where planted.
    const bool planted = std::any_of(std::begin(kProcessFaults), std::end(kProcessFaults), [&](const Planted& p) {
      return r.member == p.member && r.status == p.status &&
             (r.id == p.check || (r.member == "Poke" && r.id != "unload" && r.id != "flatness"));
    });
    EXPECT_TRUE(planted) << "a finding no fault was planted for: " << Describe(r);
  }
  for (const std::string& id : ChecksAt(5)) {
    if (blamedChecks.count(id)) continue;
    EXPECT_EQ(Count(results, id), 1) << id;
    for (const Result& r : results) {
      if (r.id == id) {
        EXPECT_TRUE(r.status == "passed" || r.status == "skipped") << Describe(r);
      }
    }
  }
}

// ------------------------------------------------------------ clean probe

// At the highest strictness: random arguments, and the most flatness calls,
// so the smallest leak shows. Still a few seconds.
const Outcome& CleanRun() { return CheckRun(std::string(kClean) + " --strictness 10"); }

// What the clean plug-in asks the host for: any withheld or nil check of
// these must run and pass.
const std::set<std::string> kCleanServices = {
    "RegisterPluginVersion", "PluginRegisterClass", "PluginRegisterClassExtension", "PluginRegisterMethod",
    "REALLockString",        "REALUnlockString",    "REALBuildString",              "REALGetWindowHandle"};

TEST(CheckCleanProbe, PassesEveryCheckWithoutAFindingOrAWarning) {
  const Outcome& run = CleanRun();
  ASSERT_EQ(run.Problem(), "");
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  const std::vector<Result> results = run.Results(kClean);
  for (const Result& r : results) {
    const bool skippable = SkippableFor(r.id, kCleanServices);
    EXPECT_TRUE(r.status == "passed" || (skippable && r.status == "skipped")) << Describe(r);
  }
  for (const std::string& id : ChecksAt(10)) EXPECT_EQ(Count(results, id), 1) << id;
}

TEST(CheckCleanProbe, CountsItsMembersByKind) {
  const Outcome& run = CleanRun();
  ASSERT_EQ(run.Problem(), "");
  ASSERT_EQ(run.report.value("plugins", json::array()).size(), 1u);
  const json counted = run.report["plugins"][0].value("members", json::object());
  const json expected = {{"constructor", 1}, {"destructor", 1}, {"getter", 2},        {"setter", 2},
                         {"method", 2},      {"extension method", 1}, {"global method", 1}};
  EXPECT_EQ(counted, expected) << counted.dump();
  EXPECT_EQ(run.report.value("seed", -1), 1);
  EXPECT_EQ(run.report.value("strictness", -1), 10);
}

// ------------------------------------------------------------ faulty endings

// Members that end the process themselves, damage the memory beside their
// instance data, or mishandle a property's reference in a destructor or a
// getter: each is named, the check goes on without the ones that ended it,
// and what it learnt (the services asked for) is kept.
const Planted kEndingFaults[] = {
    {"members", "crashed", "Endings.Exits", "ExitProcess", nullptr},
    {"members", "crashed", "Endings.Aborts", "abort", nullptr},
    {"members", "crashed", "Endings.Overflows", "stack overflow", nullptr},
    {"members", "failed", "Endings.PastEnd", "wrote past the end of the instance data", nullptr},
    {"members", "crashed", "Endings.Divides", "integer division by zero", nullptr},
    {"members", "crashed", "Endings.Traps", "illegal instruction", nullptr},
    {"members", "failed", "Endings.CopiesReleased", "a string read after its last reference was given back", nullptr},
    {"members", "failed", "Held.Destructor", "released", nullptr},
    {"members", "failed", "Lender.Name", "read after every property was set", nullptr},
};

#ifdef _WIN64
// One calling convention; a poisoned pointer is not canonical, so the
// address of the fault is not told.
const Planted kEndingFaultsOfThisBuild[] = {
    {"members", "crashed", "Endings.ReadsReleased", "access violation", nullptr}};
#else
const Planted kEndingFaultsOfThisBuild[] = {
    {"members", "failed", "Endings.WrongConvention", "declared with another calling convention", nullptr},
    {"members", "crashed", "Endings.ReadsReleased", "used after its last reference was given back", nullptr}};
#endif

TEST(CheckFaultyEndings, NamesEachMemberThatEndsOrDamagesTheProcess) {
  const Outcome& run = CheckRun(std::string(kEndings) + " --only members --only services");
  ASSERT_EQ(run.Problem(), "");
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  const std::vector<Result> results = run.Results(kEndings);
  std::vector<Planted> planted(std::begin(kEndingFaults), std::end(kEndingFaults));
  planted.insert(planted.end(), std::begin(kEndingFaultsOfThisBuild), std::end(kEndingFaultsOfThisBuild));
  ExpectEachReported(results, planted);
  for (const Result& r : results) {
    if (IsFailure(r)) {
      EXPECT_NE(r.member, "") << Describe(r);
    }
    ExpectBlamesOnlyPlanted(r, planted);
  }
  // The facts of the rerun that finished are kept: the services it asked
  // for (RegisterPluginVersion, PluginRegisterClass, REALBuildString,
  // REALLockString, REALUnlockString at least), not none.
  EXPECT_TRUE(std::any_of(results.begin(), results.end(), [](const Result& r) {
    int asked = 0;
    return r.id == "services" && r.status == "passed" &&
           std::sscanf(r.message.c_str(), "asks for %d services", &asked) == 1 && asked >= 4;
  })) << Listing(results, "", "services");
}

// ------------------------------------------------------------ idiomatic

// Asking once and keeping the answer, asking before announcing the version,
// and a setter that locks the new value and unlocks the old harm no host:
// warnings at most, at every strictness; and our own clean probe with them.
TEST(CheckIdiomaticPlugin, PassesAtEveryStrictness) {
  for (const char* dll : {kIdiomatic, kClean}) {
    for (int strictness : {1, 5, 10}) {
      const Outcome& run = CheckRun(std::string(dll) + " --strictness " + std::to_string(strictness));
      ASSERT_EQ(run.Problem(), "");
      EXPECT_EQ(run.exitCode, 0u) << dll << " at strictness " << strictness << "\n" << run.output;
      for (const Result& r : run.Results(dll)) {
        EXPECT_FALSE(IsFailure(r)) << dll << " at strictness " << strictness << ": " << Describe(r);
      }
    }
  }
}

}  // namespace
