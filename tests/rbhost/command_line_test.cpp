// rbhost.exe as a user runs it: exit status, what goes to standard output
// and what to standard error.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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
  EXPECT_EQ(0u, r.err.rfind("rbhost: cannot load ", 0)) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("nothere.dll: no such file\n")) << r.err;
}

// The headers of a DLL for `machine`, and nothing more: what the host reads
// before it asks Windows to load a file.
std::string DllHeaders(WORD machine) {
  IMAGE_DOS_HEADER dos{};
  dos.e_magic = IMAGE_DOS_SIGNATURE;
  dos.e_lfanew = sizeof dos;
  const DWORD signature = IMAGE_NT_SIGNATURE;
  IMAGE_FILE_HEADER header{};
  header.Machine = machine;
  header.Characteristics = IMAGE_FILE_EXECUTABLE_IMAGE | IMAGE_FILE_DLL;
  std::string bytes(reinterpret_cast<const char*>(&dos), sizeof dos);
  bytes.append(reinterpret_cast<const char*>(&signature), sizeof signature);
  bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
  return bytes;
}

#ifdef _WIN64
constexpr WORD kOurMachine = IMAGE_FILE_MACHINE_AMD64;
constexpr WORD kOtherMachine = IMAGE_FILE_MACHINE_I386;
constexpr char kOtherMachineSays[] = "a 32-bit (i686) DLL: this rbhost is the x86-64 test build; use the i686 rbhost";
#else
constexpr WORD kOurMachine = IMAGE_FILE_MACHINE_I386;
constexpr WORD kOtherMachine = IMAGE_FILE_MACHINE_AMD64;
constexpr char kOtherMachineSays[] = "a 64-bit (x86-64) DLL: REALbasic plug-ins for Windows are 32-bit (i686)";
#endif

// A file that cannot be a plug-in of this build is named for what it is,
// in one message, by each command that loads plug-ins.
TEST_F(CommandLineTest, UnloadableFilesAreNamedForWhatTheyAre) {
  struct Case {
    const char* file;
    const char* bytes;  // null: no such file
    size_t size;
    const char* says;
  };
  const std::string otherArchitecture = DllHeaders(kOtherMachine);
  const Case cases[] = {
      {"missing.dll", nullptr, 0, "no such file"},
      {"notes.dll", "just text\r\n", 11, "not a Windows DLL"},
      {"other.dll", otherArchitecture.data(), otherArchitecture.size(), kOtherMachineSays},
  };
  const std::string program = Program("p.rbs", "Print 1\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = scratch.File(c.file);
    if (c.bytes) {
      ASSERT_TRUE(rbcheck::WriteFile(path, std::string(c.bytes, c.size)));
    }
    const std::string said = "cannot load " + path + ": " + c.says;

    auto described = RunRbhost("describe " + Quoted(path));
    EXPECT_EQ(1, described.exitCode);
    EXPECT_EQ("rbhost: " + said + "\n", described.err);

    auto ran = RunRbhost("run " + Quoted(program) + " --plugin " + Quoted(path));
    EXPECT_EQ(1, ran.exitCode);
    EXPECT_EQ("", ran.out);
    EXPECT_EQ("rbhost: " + said + "\n", ran.err);

    auto checked = RunRbhost("check " + Quoted(path) + " --only load --format json");
    EXPECT_EQ(1, checked.exitCode) << checked.err;
    const nlohmann::json report = nlohmann::json::parse(checked.out, nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << checked.out;
    std::vector<std::string> load;
    for (const auto& check : report.at("plugins").at(0).at("checks")) {
      if (check.value("id", "") == "load") load.push_back(check.value("status", "") + ": " + check.value("message", ""));
    }
    EXPECT_EQ(std::vector<std::string>{"failed: " + said}, load) << checked.out;
  }
}

// What the headers do not explain is said in Windows' own words, with its
// number: here a DLL of this build's machine that ends after its headers.
TEST_F(CommandLineTest, OtherLoadFailuresAreSaidInTheSystemsWords) {
  const std::string path = scratch.File("cut.dll");
  ASSERT_TRUE(rbcheck::WriteFile(path, DllHeaders(kOurMachine)));
  auto r = RunRbhost("describe " + Quoted(path));
  EXPECT_EQ(1, r.exitCode);
  const std::string start = "rbhost: cannot load " + path + ": ", end = " (error 193)\n";
  ASSERT_GT(r.err.size(), start.size() + end.size()) << r.err;
  EXPECT_EQ(start, r.err.substr(0, start.size()));
  EXPECT_EQ(end, r.err.substr(r.err.size() - end.size()));
  EXPECT_EQ(std::string::npos, r.err.find("%1")) << r.err;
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
      {"check sysinfo_plugin.dll --format markdown", "--format markdown is for --list"},
      {"check --list --format json", "--list prints text or markdown"},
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

// The same list as a Markdown table (the author's guide is generated from
// it): a row for every check, with its level.
TEST_F(CommandLineTest, CheckListAsMarkdownHasARowForEveryCheck) {
  auto text = RunRbhost("check --list");
  auto md = RunRbhost("check --list --format markdown");
  ASSERT_EQ(0, md.exitCode) << md.err;
  EXPECT_EQ(0u, md.out.rfind("| Check | Level | What it holds the plug-in to |\n|---|---|---|\n", 0)) << md.out;
  for (const char* row : {"\n| `load` | 1 | one undecorated REALPluginMain export", "\n| `process` | 2 | ",
                          "\n| `withheld.REALBuildString` | 3 | ", "\n| `nil.all` | 4 | ",
                          "\n| `random-arguments` | 6 | "}) {
    EXPECT_NE(std::string::npos, md.out.find(row)) << row << "\n" << md.out;
  }
  auto lines = [](const std::string& s) { return std::count(s.begin(), s.end(), '\n'); };
  EXPECT_EQ(lines(text.out) + 2, lines(md.out)) << "a heading and a rule, then one row a check";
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
