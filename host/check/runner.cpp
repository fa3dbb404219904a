#include "runner.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "byte_text.h"
#include "checks.h"
#include "child_process.h"
#include "facts.h"
#include "files.h"
#include "plugin_path.h"
#include "scenarios.h"
#include "scratch_folder.h"

namespace rbcheck {

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// A check process that runs this long is ended: far beyond what any check
// of a working plug-in takes, hangs of single calls being caught sooner.
constexpr DWORD kCheckLimitMs = 30 * 60 * 1000;
// A check is tried again without the member that crashed or hung it, up to
// this many times.
constexpr int kMostAttempts = 64;

json ToJson(const CheckResult& r) {
  return json{{"id", r.id}, {"status", StatusName(r.status)}, {"member", r.member}, {"arguments", r.arguments},
              {"message", r.message}, {"ms", r.ms}};
}

CheckResult FromJson(const json& j) {
  CheckResult r;
  r.id = j.value("id", "");
  ParseStatus(j.value("status", "failed"), &r.status);
  r.member = BytesFromUtf8(j.value("member", ""));
  r.arguments = BytesFromUtf8(j.value("arguments", ""));
  r.message = BytesFromUtf8(j.value("message", ""));
  r.ms = j.value("ms", 0LL);
  return r;
}

// The child's results file: one JSON line each, written at once, so that
// what was found before the child ended is kept.
HANDLE g_results = INVALID_HANDLE_VALUE;

void PrintLine(const json& j) {
  const std::string line = j.dump(-1, ' ', true, json::error_handler_t::replace) + "\n";
  DWORD written = 0;
  ::WriteFile(g_results, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// While it lives, the current folder and TMP/TEMP are a fresh scratch
// folder, removed afterwards with all a check left there.
class ScratchEnvironment {
 public:
  explicit ScratchEnvironment(const std::string& name) : folder_(name) {
    for (const char* v : {"TMP", "TEMP"}) {
      char value[MAX_PATH];
      const DWORD n = GetEnvironmentVariableA(v, value, sizeof value);
      saved_.push_back(n > 0 && n < sizeof value ? std::string(value, n) : std::string());
      SetEnvironmentVariableA(v, folder_.path().c_str());
    }
    GetCurrentDirectoryA(MAX_PATH, directory_);
    SetCurrentDirectoryA(folder_.path().c_str());
  }
  ~ScratchEnvironment() {
    SetCurrentDirectoryA(directory_);
    const char* names[] = {"TMP", "TEMP"};
    for (size_t i = 0; i < 2; ++i) SetEnvironmentVariableA(names[i], saved_[i].empty() ? nullptr : saved_[i].c_str());
  }
  const std::string& path() const { return folder_.path(); }

 private:
  ScratchFolder folder_;
  std::vector<std::string> saved_;
  char directory_[MAX_PATH] = {};
};

std::string Joined(const std::set<size_t>& values) {
  std::string text;
  for (size_t v : values) text += (text.empty() ? "" : ",") + std::to_string(v);
  return text;
}

// What a child wrote besides its results: the plug-in's own output and that
// of the processes it started, shown under the check's result. Wine's notes
// on what it has not implemented are not the plug-in's.
std::string PluginOutput(const std::string& output) {
  std::string kept;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.find(":fixme:") != std::string::npos || line.rfind("fixme:", 0) == 0) continue;
    kept += line + "\n";
  }
  constexpr size_t kMost = 4000;
  if (kept.size() > kMost) kept = "...\n" + kept.substr(kept.size() - kMost);
  return kept;
}

// Wine's words for a process that crashed: a process the plug-in started
// (cmd.exe, say) crashing is its own business, not the plug-in's.
bool ShowsAnotherProcessCrashed(const std::string& output) {
  return output.find("Unhandled page fault") != std::string::npos ||
         output.find("Unhandled exception") != std::string::npos;
}

// Runs one check in children until one finishes: a member that ends a child
// (a crash, a hang, the process ended by the plug-in) is reported from the
// call the child had in flight, and the check runs again without it.
std::vector<CheckResult> RunInChildren(const std::string& id, const std::string& dll, const Options& options,
                                       Facts& facts) {
  std::vector<CheckResult> results;
  std::set<size_t> skipped;
  std::vector<std::string> skippedNames;
  for (int attempt = 0; attempt < kMostAttempts; ++attempt) {
    ScratchEnvironment scratch("rbcheck-" + id);
    const std::string factsFile = scratch.path() + "\\facts.json";
    const std::string resultsFile = scratch.path() + "\\results.jsonl";
    WriteFile(factsFile, facts.ToJson().dump());
    InFlightBlock block;
    std::string command = "\"" + options.program + "\" check --child " + id + " --strictness " +
                          std::to_string(options.strictness) + " --seed " + std::to_string(options.seed) +
                          " --timeout-ms " + std::to_string(options.timeoutMs) + " --facts \"" + factsFile +
                          "\" --results \"" + resultsFile + "\" --call-block " + block.name();
    if (!skipped.empty()) command += " --skip-members " + Joined(skipped);
    command += " \"" + dll + "\"";
    ChildResult child = RunChild(command, kCheckLimitMs);
    // A busy machine may refuse a new process for a moment.
    for (int retry = 0; !child.started && retry < 3; ++retry) {
      Sleep(500);
      child = RunChild(command, kCheckLimitMs);
    }
    const size_t first = results.size();
    bool done = false;
    std::istringstream lines(ReadFile(resultsFile));
    std::string line;
    while (std::getline(lines, line)) {
      const json j = json::parse(line, nullptr, false);
      if (j.is_discarded()) continue;
      if (j.contains("facts")) {
        facts = Facts::FromJson(j["facts"]);
      } else if (j.contains("done")) {
        done = true;
      } else {
        results.push_back(FromJson(j));
      }
    }
    if (!skippedNames.empty()) {
      // A rerun: its own verdict, saying what it left out.
      std::string without;
      for (size_t i = 0; i < skippedNames.size(); ++i)
        without += (i == 0 ? "" : i + 1 == skippedNames.size() ? " and " : ", ") + skippedNames[i];
      for (size_t i = first; i < results.size(); ++i) {
        if (results[i].status == Status::Passed) results[i].message = "run again without " + without + ": " + results[i].message;
      }
    }
    std::string output = PluginOutput(child.output);
    if (!output.empty() && ShowsAnotherProcessCrashed(output))
      output += "(a process the plug-in started crashed; this is not held against the plug-in)\n";
    // Shown under the attempt's first result, once the attempt has all its results.
    struct Attach {
      std::vector<CheckResult>& results;
      size_t first;
      std::string output;
      ~Attach() {
        if (!output.empty() && first < results.size()) results[first].output = output;
      }
    } attach{results, first, output};
    if (done) break;
    if (!child.started) {
      results.push_back(CheckResult{id, Status::Failed, "", "", "cannot start " + options.program, 0, ""});
      break;
    }
    if (!child.finished) {
      results.push_back(CheckResult{id, Status::Hung, "", "",
                                    "the check did not end within " + std::to_string(kCheckLimitMs / 60000) + " minutes", 0, ""});
      break;
    }
    const CallInFlight* call = block.call();
    if (!call || !call->active) {
      results.push_back(CheckResult{id, Status::Crashed, "", "",
                                    "the check process ended outside a plug-in call: " + ExitText(child.exitCode), 0, ""});
      break;
    }
    const std::string ending = EndingText(*call, child.exitCode, options.timeoutMs);
    results.push_back(CheckResult{id, call->ending == CallInFlight::kHung ? Status::Hung : Status::Crashed,
                                  call->member, call->arguments, ending + ", under " + call->conditions, 0, ""});
    if (call->index < 0 || skipped.count(static_cast<size_t>(call->index))) break;
    skipped.insert(static_cast<size_t>(call->index));
    skippedNames.push_back(call->member);
  }
  return results;
}

// Runs one check, in a child process unless the options say otherwise.
std::vector<CheckResult> Run(const std::string& id, const std::string& dll, const Options& options, Facts& facts) {
  std::vector<CheckResult> results;
  if (options.progress) options.progress(id);
  const auto began = Clock::now();
  if (options.inProcess) {
    ScratchEnvironment scratch("rbcheck-" + id);
    CallGuard::ConfigureText(id, options.timeoutMs);
    CheckRun run{id, dll, &options, {}, {}};
    RunCheckHere(run, facts, [&](const CheckResult& r) { results.push_back(r); });
  } else {
    results = RunInChildren(id, dll, options, facts);
  }
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count();
  for (CheckResult& r : results) r.ms = ms;
  return results;
}

std::string FullPath(const std::string& path) {
  const std::string resolved = ResolvePluginPath(path);
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(resolved.c_str(), MAX_PATH, full, nullptr);
  return n > 0 && n < MAX_PATH ? std::string(full, n) : resolved;
}

}  // namespace

PluginReport CheckPlugin(const std::string& dll, const Options& options, const Sink& sink) {
  PluginReport report;
  report.file = dll;
  const std::string full = FullPath(dll);
  auto add = [&](std::vector<CheckResult> results) {
    for (auto& r : results) {
      if (sink) sink(r);
      report.results.push_back(std::move(r));
    }
  };
  auto skip = [&](const std::string& id, const std::string& why) {
    if (options.Selects(id)) add({CheckResult{id, Status::Skipped, "", "", why, 0, ""}});
  };
  for (int repeat = 0; repeat < std::max(options.repeat, 1); ++repeat) {
    Options o = options;
    o.seed = options.seed + static_cast<uint32_t>(repeat);
    Facts facts;
    // Nothing can be called before the plug-in loads, so loading runs
    // whatever --only says; what it finds is reported when asked for, or
    // when it keeps every other check from running.
    std::vector<CheckResult> loading = Run("load", full, o, facts);
    loading.erase(std::remove_if(loading.begin(), loading.end(),
                                 [&](const CheckResult& r) { return !o.Selects(r.id) && !IsFailure(r.status); }),
                  loading.end());
    add(std::move(loading));
    report.members = facts.members;
    std::string blocked;
    if (!facts.loaded) blocked = "the plug-in did not load";
    if (facts.loaded && !facts.recordsOk) blocked = "its records are not well formed, so its functions are not called";
    std::vector<const Check*> later;
    for (const Check& c : AllChecks()) {
      if (c.id != "records" && c.id != "load") later.push_back(&c);
    }
    if (!blocked.empty()) {
      for (const Check* c : later) skip(c->id, blocked);
      continue;
    }
    // The services a plug-in asks for come from calling every member.
    const bool needsServices = std::any_of(later.begin(), later.end(), [&](const Check* c) {
      return o.Selects(c->id) && (c->fromFacts || !c->services.empty());
    });
    if (o.Selects("members")) {
      add(Run("members", full, o, facts));
    } else if (needsServices) {
      Run("members", full, o, facts);
    }
    for (const Check* c : later) {
      if (c->id == "members" || !o.Selects(c->id)) continue;
      const bool asks = std::any_of(c->services.begin(), c->services.end(),
                                    [&](rbhost::Service s) { return facts.AsksFor(ServiceName(s)); });
      if (!c->services.empty() && !asks) {
        skip(c->id, c->services.size() == 1 ? std::string("never asks for ") + ServiceName(c->services[0])
                                            : "asks for no service that makes strings or objects");
      } else if (c->fromFacts) {
        std::vector<CheckResult> results;
        c->run(CheckRun{c->id, full, &o, {}, c->services}, facts, [&](const CheckResult& r) { results.push_back(r); });
        add(results);
      } else {
        add(Run(c->id, full, o, facts));
      }
    }
  }
  return report;
}

void RunChild(const std::vector<std::string>& args) {
  Options options;
  std::string id, factsFile, resultsFile, blockName, dll;
  std::set<size_t> skipMembers;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--child" && hasValue) {
      id = args[++i];
    } else if (a == "--strictness" && hasValue) {
      options.strictness = std::atoi(args[++i].c_str());
    } else if (a == "--seed" && hasValue) {
      options.seed = static_cast<uint32_t>(std::strtoul(args[++i].c_str(), nullptr, 10));
    } else if (a == "--timeout-ms" && hasValue) {
      options.timeoutMs = static_cast<unsigned>(std::strtoul(args[++i].c_str(), nullptr, 10));
    } else if (a == "--facts" && hasValue) {
      factsFile = args[++i];
    } else if (a == "--results" && hasValue) {
      resultsFile = args[++i];
    } else if (a == "--call-block" && hasValue) {
      blockName = args[++i];
    } else if (a == "--skip-members" && hasValue) {
      std::stringstream list(args[++i]);
      std::string item;
      while (std::getline(list, item, ',')) skipMembers.insert(std::strtoul(item.c_str(), nullptr, 10));
    } else {
      dll = a;
    }
  }
  Facts facts;
  const json given = json::parse(ReadFile(factsFile), nullptr, false);
  if (!given.is_discarded()) facts = Facts::FromJson(given);
  g_results = CreateFileA(resultsFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (g_results == INVALID_HANDLE_VALUE || !CallGuard::ConfigureChild(id, options.timeoutMs, blockName)) {
    std::fprintf(stderr, "rbhost check --child: cannot open the results file or the call block\n");
    ExitProcess(2);
  }
  KeepLibrariesLoaded(true);
  CheckRun run{id, dll, &options, skipMembers, {}};
  RunCheckHere(run, facts, [](const CheckResult& r) {
    CheckResult shown = r;
    shown.member = Utf8FromBytes(r.member);
    shown.arguments = Utf8FromBytes(r.arguments);
    shown.message = Utf8FromBytes(r.message);
    PrintLine(ToJson(shown));
  });
  PrintLine(json{{"facts", facts.ToJson()}});
  PrintLine(json{{"done", true}});
  // Ends without unloading the plug-in: only the unload check does that.
  TerminateProcess(GetCurrentProcess(), 0);
  ExitProcess(0);
}

}  // namespace rbcheck
