// rbhost.exe as a user runs it: exit status, what goes to standard output
// and what to standard error.
#include <windows.h>

#include <string>

#include "host_test.h"
#include "rbhost_process.h"

namespace {

using rbtest::Quoted;
using rbtest::RunRbhost;

class CommandLineTest : public ::testing::Test {
 protected:
  std::string Program(const std::string& name, const std::string& text) {
    std::string path = scratch.File(name);
    EXPECT_TRUE(rbcheck::WriteFile(path, text));
    return path;
  }
  rbcheck::ScratchFolder scratch{"rbhost_command_line"};
};

TEST_F(CommandLineTest, DescribeGoodPluginSucceeds) {
  auto r = RunRbhost("describe sysinfo_plugin.dll");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(0u, r.out.rfind("sysinfo_plugin.dll\n  extension of systemclass\n    method PhysicalRAM as integer\n", 0))
      << r.out;
  EXPECT_EQ("", r.err);
}

TEST_F(CommandLineTest, DescribeBrokenPluginFailsWithTheRecord) {
  auto r = RunRbhost("describe sysinfo_plugin.dll broken_field_outside_plugin.dll --format markdown");
  EXPECT_EQ(1, r.exitCode);
  EXPECT_NE(std::string::npos, r.out.find("## sysinfo_plugin.dll")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("## broken_field_outside_plugin.dll")) << r.out;
  EXPECT_EQ(
      "rbhost: broken_field_outside_plugin.dll: class Broken, property 1 (Value): direct field at offset 8 (4 bytes) "
      "lies outside the 8 bytes of instance data\n",
      r.err);
}

TEST_F(CommandLineTest, DescribeMissingPluginFails) {
  auto r = RunRbhost("describe nothere.dll");
  EXPECT_EQ(1, r.exitCode);
  EXPECT_NE(std::string::npos, r.err.find("rbhost: cannot load ")) << r.err;
}

TEST_F(CommandLineTest, BadUsageExitsTwo) {
  for (const char* args : {"", "describe", "describe sysinfo_plugin.dll --format yaml", "run", "frobnicate",
                           "run a.rbs b.rbs"}) {
    SCOPED_TRACE(args);
    auto r = RunRbhost(args);
    EXPECT_EQ(2, r.exitCode);
    EXPECT_NE(std::string::npos, (r.out + r.err).find("usage: rbhost describe")) << r.err;
  }
}

// Each usage error of check is named, with check's own usage, exit 2; no
// plug-in is loaded.
TEST_F(CommandLineTest, CheckUsageErrorsExitTwo) {
  struct Case {
    const char* args;
    const char* says;
  } const cases[] = {
      {"check", "check needs at least one plug-in"},
      {"check sysinfo_plugin.dll --strictness 11", "--strictness needs a level from 1 to 10"},
      {"check sysinfo_plugin.dll --strictness", "--strictness needs a level from 1 to 10"},
      {"check sysinfo_plugin.dll --seed -1", "--seed needs a number"},
      {"check sysinfo_plugin.dll --repeat 0", "--repeat needs a count"},
      {"check sysinfo_plugin.dll --timeout-ms x", "--timeout-ms needs a positive number"},
      {"check sysinfo_plugin.dll --format yaml", "unknown format yaml"},
      {"check sysinfo_plugin.dll --only withheldx", "no check withheldx (see --list)"},
      {"check sysinfo_plugin.dll --skip=members,nope", "no check nope"},
      {"check sysinfo_plugin.dll --output", "--output needs a file"},
      {"check sysinfo_plugin.dll --frobnicate", "unknown option --frobnicate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    auto r = RunRbhost(c.args);
    EXPECT_EQ(2, r.exitCode);
    EXPECT_EQ("", r.out);
    EXPECT_NE(std::string::npos, r.err.find(std::string("rbhost check: ") + c.says)) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("usage: rbhost check PLUGIN.dll...")) << r.err;
  }
}

// --list names every check with its level, marks what this strictness and
// --only select, and calls nothing.
TEST_F(CommandLineTest, CheckListShowsEveryCheckAndWhatWouldRun) {
  auto r = RunRbhost("check --list --strictness 3 --only withheld,load");
  EXPECT_EQ(0, r.exitCode) << r.err;
  for (const char* line : {"run 1  load ", "-   1  members ", "run 3  withheld.REALBuildString ",
                           "-   4  nil.all ", "-   6  random-arguments "}) {
    EXPECT_NE(std::string::npos, r.out.find(line)) << line << "\n" << r.out;
  }
  auto help = RunRbhost("check --help");
  EXPECT_EQ(0, help.exitCode);
  EXPECT_EQ(0u, help.out.rfind("usage: rbhost check PLUGIN.dll...", 0)) << help.out;
}

TEST_F(CommandLineTest, RunUsesTheProjectPluginsByDefault) {
  char name[256];
  DWORD size = sizeof name;
  ASSERT_TRUE(GetUserNameA(name, &size));
  auto r = RunRbhost("run " + Quoted(Program("user.rbs", "Print \"user: \" + System.Username\r\n")));
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ(std::string("user: ") + name + "\n", r.out);
  EXPECT_EQ("", r.err);
}

TEST_F(CommandLineTest, RunErrorNamesFileLineAndColumn) {
  std::string path = Program("nil.rbs", "Dim c As Counter\r\nPrint \"before\"\r\nc.Add 1\r\nPrint \"after\"\r\n");
  auto r = RunRbhost("run " + Quoted(path) + " --plugin sample_plugin.dll");
  EXPECT_EQ(1, r.exitCode);
  EXPECT_EQ("before\n", r.out);
  EXPECT_EQ(path + ":3:3: NilObjectException: Add called on Nil\n", r.err);
}

// Every error is reported before anything runs, in the parts that would
// never run too; a program with very many stops being reported at a limit.
TEST_F(CommandLineTest, RunReportsEveryErrorBeforeRunning) {
  std::string path = Program("errors.rbs",
                             "Print \"before\"\r\nIf False Then\r\n  Dim s As String = 5\r\n  Print undeclared\r\nEnd If\r\n"
                             "Sub Never()\r\n  Missing 1\r\nEnd Sub\r\n");
  auto r = RunRbhost("run " + Quoted(path));
  EXPECT_EQ(1, r.exitCode);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(path + ":3:21: cannot assign an Integer to s, which is a String (Str() makes text of a number)\n" + path +
                ":4:9: unknown name undeclared\n" + path + ":7:3: unknown method Missing\n",
            r.err);

  std::string many;
  for (int i = 0; i < 60; ++i) many += "Print nothing" + std::to_string(i) + "\n";
  auto limited = RunRbhost("run " + Quoted(Program("many.rbs", many)));
  EXPECT_EQ(1, limited.exitCode);
  EXPECT_NE(std::string::npos, limited.err.find("many.rbs:50:7: unknown name nothing49\nrbhost: stopped after 50 errors\n"))
      << limited.err;
  EXPECT_EQ(std::string::npos, limited.err.find("nothing50")) << limited.err;
}

TEST_F(CommandLineTest, RunHelpPrintsItsUsage) {
  for (const char* args : {"run --help", "run -h"}) {
    auto r = RunRbhost(args);
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(0u, r.out.rfind("usage: rbhost run PROGRAM.rbs [--plugin PLUGIN.dll]...", 0)) << r.out;
    EXPECT_EQ("", r.err);
  }
}

TEST_F(CommandLineTest, RunRefusesAPluginWithInvalidRecords) {
  auto r = RunRbhost("run " + Quoted(Program("p.rbs", "Print 1\n")) + " --plugin broken_field_outside_plugin.dll");
  EXPECT_EQ(1, r.exitCode);
  EXPECT_EQ("", r.out);
  EXPECT_NE(std::string::npos, r.err.find("broken_field_outside_plugin.dll has invalid records and is not run")) << r.err;
}

TEST_F(CommandLineTest, RunMissingProgramFails) {
  auto r = RunRbhost("run " + Quoted(scratch.File("none.rbs")));
  EXPECT_EQ(1, r.exitCode);
  EXPECT_EQ("rbhost: cannot read " + scratch.File("none.rbs") + "\n", r.err);
}

}  // namespace
