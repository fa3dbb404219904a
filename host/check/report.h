// The report of `rbhost check` in its three formats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner.h"

namespace rbcheck {

struct RunReport {
  std::string version;  // of rbhost
  uint32_t seed = 0;
  int strictness = 5;
  std::vector<PluginReport> plugins;
};

struct Totals {
  int passed = 0, failed = 0, skipped = 0, warnings = 0;
};
Totals Count(const RunReport& report);

// One line per result, a plug-in's name above its lines, and under it what
// the plug-in wrote during the check.
std::string TextLine(const CheckResult& result);
// Skipped checks, a line for each reason, so that failures stand out.
std::string TextSkips(const std::vector<CheckResult>& skips);
// The closing lines: warnings, then "N passed, N failed, N skipped".
std::string TextClosing(const RunReport& report);

// {"rbhost": version, "seed": N, "strictness": N, "plugins": [{"file", "members",
//   "checks": [{"id", "status", "member", "arguments", "message", "ms"}]}]}
std::string FormatJson(const RunReport& report, bool onlyFailed);
// One testsuite per DLL, one testcase per result; failure, error (crashed,
// hung) or skipped elements with the reason.
std::string FormatJunit(const RunReport& report, bool onlyFailed);

}  // namespace rbcheck
