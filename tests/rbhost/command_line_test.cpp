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
