// Execute on the non-NT path: the program runs again under Wine's Windows 98
// emulation, where the engine hands the capture file to command.com (our
// stand-in, beside the test program) as its standard output.
#include "shell_cases.h"
#include "win98.h"

namespace shelltest {
namespace {

TEST(ShellNonNtPath, CasesPassUnderWindows98Emulation) {
  const rbcheck::ChildResult r = rbtest::RunThisProgramAsWin98("shell_test_as_win98", "ShellOnWin98.*", 90000);
  ASSERT_TRUE(r.started) << r.output;
  EXPECT_TRUE(r.finished) << r.output;
  EXPECT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_EQ(r.output.find("SKIPPED"), std::string::npos) << r.output;
  EXPECT_GT(rbtest::PassedCount(r.output), 0) << r.output;
}

// Runs only in the emulated copy.
class ShellOnWin98 : public ShellTest {
 protected:
  void SetUp() override {
    if (!rbtest::RunningAsWin98()) GTEST_SKIP() << "run by ShellNonNtPath under emulation";
    ShellTest::SetUp();
  }
  void TearDown() override {
    if (rbtest::RunningAsWin98()) ShellTest::TearDown();
  }
};

TEST_F(ShellOnWin98, CasesOnEitherPath) {
  RunTable(CasesOnEitherPath(), [this](const RunCase& c) { return Run(c.command, c.timeOut); });
}

TEST_F(ShellOnWin98, CommandComRunsTheTextWithNothingAppended) {
  // cmd.exe's echo behind the stand-in: no " > file", so no trailing blank.
  EXPECT_EQ(Run("echo hello"), (Outcome{0, "hello\r\n"}));
  EXPECT_EQ(Run(nullptr), (Outcome{0, ""}));
  // Exit status 259 is STILL_ACTIVE's value; the wait, not the status, tells the end.
  EXPECT_EQ(Run(Emit("out kept") + " & exit 259"), (Outcome{0, "kept"}));
}

TEST_F(ShellOnWin98, NoCaptureFileMeansNoShell) {
  SetTemp(TempFolder() + "\\missing folder");
  EXPECT_EQ(Run("echo never"), (Outcome{-1, "No shell available"}));
}

TEST_F(ShellOnWin98, ATakenFirstNameIsLeftAloneAndAnotherNameCaptures) {
  const std::string taken = TempFolder() + "\\$$RBExec.tmp";
  ASSERT_TRUE(rbcheck::WriteFile(taken, "someone else's"));
  EXPECT_EQ(Run(Emit("out mine")), (Outcome{0, "mine"}));
  EXPECT_EQ(rbcheck::ReadFile(taken), "someone else's");
  DeleteFileA(taken.c_str());
}

TEST_F(ShellOnWin98, ATimeOutStopsEverythingTheCommandStarted) {
  const int before = CountProcesses("ping.exe");
  EXPECT_EQ(Run("ping -n 30 127.0.0.1", 500), (Outcome{-2, "Shell timed out"}));
  EXPECT_EQ(CountProcesses("ping.exe"), before);
  EXPECT_EQ(CountProcesses("command.com"), 0);
}

}  // namespace
}  // namespace shelltest
