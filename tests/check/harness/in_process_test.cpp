// The checker as a library, in this process, with a profile: a wrong answer
// that no generic check can see is found once the profile says what the
// member should answer, and a right one is not blamed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "fixtures.h"
#include "runner.h"

namespace {

// Fine answers its argument; Twice twice its argument, wrapping as BASIC's
// Integer does.
rbcheck::Profile KnowsTheAnswers(rbhost::Host&, rbcheck::Fixtures&) {
  rbcheck::Profile profile;
  profile.check = [](const rbcheck::Member& m, const rbhost::Value&, const std::vector<rbhost::Value>& args,
                     const rbhost::Value& result, const rbcheck::Conditions&) -> std::string {
    if (args.size() != 1) return "";
    const int32_t x = args[0].integer();
    int32_t expected;
    if (m.Is("Faulty", "Fine")) {
      expected = x;
    } else if (m.Is("Faulty", "Twice")) {
      expected = static_cast<int32_t>(static_cast<uint32_t>(x) * 2u);
    } else {
      return "";
    }
    return result.integer() == expected ? "" : "should answer " + std::to_string(expected);
  };
  return profile;
}

TEST(CheckInProcess, AProfileFindsAWrongAnswerAndClearsARightOne) {
  rbcheck::Options options;
  options.inProcess = true;
  options.only = {"members"};
  options.timeoutMs = 2000;
  options.seed = 1;
  options.profile = KnowsTheAnswers;
  // In one process, a member that crashes or hangs ends the run.
  options.skipMemberNames = {"Faulty.Crash", "Faulty.Hang", "Faulty.Stall"};
  const rbcheck::PluginReport report = rbcheck::CheckPlugin("faulty_probe_plugin.dll", options);
  std::string reported;
  for (const auto& r : report.results) {
    reported += "\n  " + r.id + " " + rbcheck::StatusName(r.status) + " [" + r.member + "](" + r.arguments +
                "): " + r.message;
  }
  const bool twice = std::any_of(report.results.begin(), report.results.end(), [](const rbcheck::CheckResult& r) {
    return r.id == "members" && r.status == rbcheck::Status::Failed && r.member == "Faulty.Twice" &&
           r.arguments == "-1" && r.message.find("should answer -2") != std::string::npos;
  });
  EXPECT_TRUE(twice) << "Twice(-1) not reported; reported:" << reported;
  for (const auto& r : report.results) EXPECT_NE(r.member, "Faulty.Fine") << reported;
}

}  // namespace
