// `rbhost check` against one of our plug-ins, in this process, with what the
// tests know of it: every check at strictness 5 gives a result, and none
// fails or warns (our own DLLs owe no warning either). The library balances
// the host's ledger at the end of each check, so a leftover reference is one
// of the failing results.
// Usage: check_plugins_test [GoogleTest flags] PLUGIN.dll
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "checks.h"
#include "profiles.h"
#include "runner.h"

namespace {

using rbcheck::CheckResult;
using rbcheck::Status;

std::string g_dll;
std::string g_usageError;

// Fixed, so that a failure is seen again on the next run.
constexpr uint32_t kSeed = 0x5EED2024;
constexpr int kStrictness = 5;

rbcheck::Options OptionsFor(const std::string& dll) {
  rbcheck::Options options;
  options.strictness = kStrictness;
  options.seed = kSeed;
  options.inProcess = true;
  options.profile = rbcheck::profiles::ProfileFor(dll);
  return options;
}

std::string Line(const CheckResult& r) {
  std::string line = std::string(rbcheck::StatusName(r.status)) + " " + r.id;
  if (!r.member.empty()) line += " " + r.member;
  if (!r.arguments.empty()) line += " (" + r.arguments + ")";
  if (!r.message.empty()) line += ": " + r.message;
  if (r.status == Status::Passed || r.status == Status::Skipped) line += " [" + std::to_string(r.ms) + " ms]";
  return line;
}

bool IsFault(const CheckResult& r) { return rbcheck::IsFailure(r.status) || r.status == Status::Warning; }

::testing::AssertionResult NoFault(const rbcheck::PluginReport& report) {
  int faults = 0;
  std::string lines;
  for (const CheckResult& r : report.results) {
    if (!IsFault(r)) continue;
    ++faults;
    lines += "\n  " + Line(r);
  }
  if (faults == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << faults << " failing or warning results for " << g_dll << ":" << lines;
}

// Runs the selected checks, printing each result as it comes (a hang or
// crash then shows where it happened), and holds the report to: a result
// for every check the options select at this strictness, none failing or
// warning, and `mustPass` run and passed rather than skipped.
void CheckAndExpectClean(const rbcheck::Options& options, const std::set<std::string>& mustPass) {
  ASSERT_TRUE(g_usageError.empty()) << g_usageError;
  ASSERT_FALSE(g_dll.empty()) << "usage: check_plugins_test [GoogleTest flags] PLUGIN.dll";
  ASSERT_TRUE(options.profile) << g_dll << " has no profile in tests/check/profiles";
  std::printf("%s\n", g_dll.c_str());
  const rbcheck::PluginReport report = rbcheck::CheckPlugin(g_dll, options, [](const CheckResult& r) {
    std::printf("  %s\n", Line(r).c_str());
    std::fflush(stdout);
  });
  std::string counts;
  for (const auto& [kind, n] : report.members) counts += " " + std::to_string(n) + " " + kind;
  std::printf("  members:%s\n", counts.empty() ? " none" : counts.c_str());

  EXPECT_TRUE(NoFault(report));
  std::map<std::string, std::set<Status>> statuses;
  for (const CheckResult& r : report.results) statuses[r.id].insert(r.status);
  for (const rbcheck::Check& c : rbcheck::AllChecks()) {
    const bool selected = c.level <= options.strictness && options.Selects(c.id);
    EXPECT_EQ(statuses.count(c.id) != 0, selected)
        << c.id << (selected ? " was selected and gave no result" : " was not selected and gave a result");
  }
  for (const std::string& id : mustPass) {
    std::string seen;
    for (Status s : statuses[id]) seen += std::string(" ") + rbcheck::StatusName(s);
    EXPECT_EQ(statuses[id], std::set<Status>{Status::Passed}) << id << " did not run and pass; its results:"
                                                              << (seen.empty() ? " none" : seen);
  }
}

TEST(PluginCheck, EveryCheckButFlatness) {
  rbcheck::Options options = OptionsFor(g_dll);
  options.skip = {"flatness"};
  CheckAndExpectClean(options, {"records", "load", "services", "members", "null-resolver", "unload"});
}

TEST(PluginCheck, Flatness) {
  rbcheck::Options options = OptionsFor(g_dll);
  options.only = {"flatness"};
  CheckAndExpectClean(options, {"flatness"});
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // What GoogleTest left: the plug-in, and nothing else. A mistake here
  // fails every test rather than ending the program early.
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-' || !g_dll.empty()) {
      g_usageError = std::string("unexpected argument ") + argv[i];
    } else {
      g_dll = argv[i];
    }
  }
  return RUN_ALL_TESTS();
}
