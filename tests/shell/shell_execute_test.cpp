// Execute on the NT path: cmd.exe, output redirected into the capture file.
#include "child_process.h"
#include "shell_cases.h"

namespace shelltest {
namespace {

using rbhost::Value;

// ShellRuns adds nothing to ShellTest. Each of its tests gets a fresh host and a scratch TMP
// folder, and that folder must be empty again at teardown.
class ShellRuns : public ShellTest {};

TEST_F(ShellRuns, CasesOnEitherPath) {
  // The shared table goes through the same Run helper as the Windows 98 copy, so the NT path and
  // the command.com path are held to one set of expectations.
  RunTable(CasesOnEitherPath(), [this](const RunCase& c) { return Run(c.command, c.timeOut); });
}

TEST_F(ShellRuns, CmdSyntaxActsInsideTheInterpreter) {
  const RunCase cases[] = {
      // The blank before the appended " > " stays in the output, as cmd.exe writes it.
      {"echo", "echo hello", 2000, {0, "hello \r\n"}},
      {"a trailing digit stays text", "echo 2", 2000, {0, "2 \r\n"}},
      {"the redirection applies to the last command", "echo one > nul & echo two", 2000, {0, "two \r\n"}},
      {"conditional sequence", "echo one > nul && echo two", 2000, {0, "two \r\n"}},
      {"a pipe", "echo piped | find \"pip\"", 2000, {0, "piped \r\n"}},
      {"the empty command", "", 2000, {0, ""}},
      // Exit status 259 is STILL_ACTIVE's value; the wait, not the status, tells the end.
      {"exit status 259 within the limit is a normal end", "exit 259", 2000, {0, ""}},
  };
  // RunTable takes a vector, so the array is copied into one before the rows run in order.
  RunTable(std::vector<RunCase>(std::begin(cases), std::end(cases)),
           [this](const RunCase& c) { return Run(c.command, c.timeOut); });
  // A null pointer makes Run pass a nil string rather than an empty one. Both must end with code 0
  // and no text.
  EXPECT_EQ(Run(nullptr), (Outcome{0, ""})) << "nil command";
}

TEST_F(ShellRuns, TempFolderWithABlankStillCaptures) {
  // A subfolder with a blank in its name, so the capture file's path must be quoted correctly on
  // the command line the engine builds.
  const std::string blank = TempFolder() + "\\with blank";
  ASSERT_TRUE(CreateDirectoryA(blank.c_str(), nullptr));
  SetTemp(blank);
  EXPECT_EQ(Run("echo hello"), (Outcome{0, "hello \r\n"}));
  // Emit's line starts with the quoted program path, so the text handed to the interpreter begins
  // with a quote while the capture path is quoted too.
  EXPECT_EQ(Run(Emit("out quoted")), (Outcome{0, "quoted"})) << "a command that begins with a quote";
  // TearDown only checks the fixture's own folder, so the blank folder is checked here for a
  // leftover capture file.
  EXPECT_EQ(FilesIn(blank), std::vector<std::string>{});
  // TMP goes back to the scratch folder before the removal. RemoveDirectoryA only removes an empty
  // folder, which the previous check has just required.
  SetTemp(TempFolder());
  RemoveDirectoryA(blank.c_str());
}

TEST_F(ShellRuns, NoCaptureFileMeansNoShellThenAGoodRunLeavesNothingOfIt) {
  // One Shell object serves both calls, so the second call shows that a failed Execute leaves
  // nothing behind that spoils the next one.
  Value shell = Value::AdoptObject(host.NewInstance("Shell"));
  // This folder is never created, so no capture file can be opened there.
  SetTemp(TempFolder() + "\\missing folder");
  host.Call(shell.object(), "Execute", {Value::AdoptString(host.NewString("echo never"))});
  // ErrorCode -1 with the text "No shell available" is the answer when no capture file can be
  // made.
  EXPECT_EQ(host.Get(shell.object(), "ErrorCode").integer(), -1);
  EXPECT_EQ(host.Text(host.Get(shell.object(), "Result")), "No shell available");

  SetTemp(TempFolder());
  host.Call(shell.object(), "Execute", {Value::AdoptString(host.NewString("echo fine"))});
  EXPECT_EQ(host.Get(shell.object(), "ErrorCode").integer(), 0);
  EXPECT_EQ(host.Text(host.Get(shell.object(), "Result")), "fine \r\n");
}

TEST_F(ShellRuns, ATakenFirstNameIsLeftAloneAndAnotherNameCaptures) {
  // The first capture name is taken by a file with other content. The run must capture under
  // another name and leave this file untouched.
  const std::string taken = TempFolder() + "\\$$RBExec.tmp";
  ASSERT_TRUE(rbcheck::WriteFile(taken, "someone else's"));
  EXPECT_EQ(Run("echo mine"), (Outcome{0, "mine \r\n"}));
  EXPECT_EQ(rbcheck::ReadFile(taken), "someone else's");
  // Removed by hand because TearDown expects the scratch folder to be empty.
  DeleteFileA(taken.c_str());
}

TEST_F(ShellRuns, ATimeOutStopsEverythingTheCommandStarted) {
  // Counted first, so ping.exe processes already running elsewhere do not count against the test.
  const int before = CountProcesses("ping.exe");
  // 500 ms is far less than 30 pings need, so the run must end with code -2 and the time-out text.
  EXPECT_EQ(Run("ping -n 30 127.0.0.1", 500), (Outcome{-2, "Shell timed out"}));
  EXPECT_EQ(CountProcesses("ping.exe"), before) << "ping.exe started by cmd.exe still runs";
}

TEST_F(ShellRuns, RunsLeaveNoHandleOpen) {
  // One run before counting, so handles opened once on first use are not taken for a leak.
  Run("echo warm");
  const int before = rbtest::ProcessHandleCount();
  // Odd i runs a quick echo with a 2000 ms limit. Even i runs shell_emit sleeping 2000 under a 100
  // ms limit, so three of the five runs end by time-out.
  for (int i = 0; i < 5; ++i) Run(i % 2 ? "echo x" : Emit("sleep 2000").c_str(), i % 2 ? 2000 : 100);
  // Normal ends and timed-out ends alike must close every handle they opened.
  EXPECT_EQ(rbtest::ProcessHandleCount(), before);
}

TEST_F(ShellRuns, ACmdExePlantedInTheCurrentFolderNeverRuns) {
  rbcheck::ScratchFolder planted("shell planted");
  const std::string fake = planted.File("cmd.exe");
  // The copy is a cmd.exe that Execute must not take from the current folder. Afterwards the test
  // checks that no planted-ran file appeared there.
  ASSERT_TRUE(CopyFileA((rbhost::Host::ProgramFolder() + "\\shell_emit.exe").c_str(), fake.c_str(), FALSE));
  char saved[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, saved);
  SetCurrentDirectoryA(planted.path().c_str());
  const Outcome got = Run("echo real");
  // The current folder is restored before any expectation, so a failed check cannot leave later
  // tests running in the planted folder.
  SetCurrentDirectoryA(saved);
  EXPECT_EQ(got, (Outcome{0, "real \r\n"}));
  EXPECT_FALSE(rbcheck::FileExists(planted.File("planted-ran")));
}

// Two processes run at the same time in one temporary folder; each reads
// back only its own command's output.
TEST_F(ShellRuns, RunsInTwoProcessesAtOnceKeepTheirOwnOutput) {
  // Each child runs this same program filtered to ShellConcurrentChild, whose test skips unless
  // both variables below are set.
  const std::string line = "\"" + rbcheck::ProgramPath() + "\" --gtest_filter=ShellConcurrentChild.*";
  rbcheck::ChildProcess children[2];
  const char* tokens[] = {"alpha", "beta"};
  // A child inherits the environment when it starts, so the token is set again just before each
  // Start.
  SetEnvironmentVariableA("RB_SHELL_CHILD_TMP", TempFolder().c_str());
  for (int i = 0; i < 2; ++i) {
    SetEnvironmentVariableA("RB_SHELL_CHILD_TOKEN", tokens[i]);
    ASSERT_TRUE(children[i].Start(line));
  }
  // Both variables are cleared afterwards so that ShellConcurrentChild skips in this process's own
  // run.
  SetEnvironmentVariableA("RB_SHELL_CHILD_TOKEN", nullptr);
  SetEnvironmentVariableA("RB_SHELL_CHILD_TMP", nullptr);
  for (int i = 0; i < 2; ++i) {
    const rbcheck::ChildResult r = children[i].Finish(60000);
    EXPECT_TRUE(r.finished) << tokens[i];
    EXPECT_EQ(r.exitCode, 0u) << r.output;
    // A skipped child reports no passed test, so this check also fails when the child never really
    // ran.
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test."), std::string::npos) << r.output;
  }
}

// Runs only as a child of the test above.
class ShellConcurrentChild : public ShellTest {};

TEST_F(ShellConcurrentChild, ReadsBackOnlyItsOwnOutput) {
  char token[64], shared[MAX_PATH];
  // If either variable is missing the test skips, which keeps it idle in an ordinary run of the
  // program.
  if (!GetEnvironmentVariableA("RB_SHELL_CHILD_TOKEN", token, sizeof token) ||
      !GetEnvironmentVariableA("RB_SHELL_CHILD_TMP", shared, sizeof shared)) {
    GTEST_SKIP() << "run by RunsInTwoProcessesAtOnceKeepTheirOwnOutput";
  }
  // Both children capture in this one TMP, so their capture file names can meet.
  SetTemp(shared);  // the parent's, shared with the other child
  for (int i = 0; i < 8; ++i) {
    const std::string mine = std::string(token) + "-" + std::to_string(i);
    // Each child runs eight times with a text unique to itself and to i. Output read from the
    // other child's file would show up as a different token.
    EXPECT_EQ(Run(Emit("sleep 60 out " + mine)), (Outcome{0, mine}));
  }
}

}  // namespace
}  // namespace shelltest
