// Runs every example program under rbhost with the built plug-ins and
// checks its output. Expected lines may hold masks for what differs from
// machine to machine: <any>, <number>, <path>.
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host.h"
#include "host_test.h"
#include "rbhost_process.h"

namespace {

// One example program: its name picks both examples\<name>.rbs and expected\<name>.txt. The
// plug-ins listed must be built next to rbhost before it runs.
struct Example {
  const char* name;
  std::vector<const char*> plugins;  // the DLLs it needs
};

// Lets gtest print a parameter by its name in failure messages.
std::ostream& operator<<(std::ostream& os, const Example& e) { return os << e.name; }

// Each entry becomes one test, named after the example by the generator below, so names must stay
// unique and be valid gtest names.
const Example kExamples[] = {
    {"shell", {"shell_plugin.dll"}},
    {"registry", {"winreg_plugin.dll"}},
    {"file_type", {"winreg_plugin.dll", "special_folders_plugin.dll"}},
    {"sysinfo", {"sysinfo_plugin.dll", "winreg_plugin.dll"}},
    {"special_folders", {"special_folders_plugin.dll"}},
    {"shortcut", {"shortcut_plugin.dll", "mac_file_plugin.dll", "special_folders_plugin.dll"}},
    {"mac_file", {"mac_file_plugin.dll"}},
    {"resource_fork", {"resource_fork_plugin.dll"}},
    {"registry_tree", {"winreg_plugin.dll"}},
    {"dir_listing", {"shell_plugin.dll"}},
    {"special_folders_by_domain", {"special_folders_plugin.dll"}},
    {"config_reader", {"sysinfo_plugin.dll"}},
    {"registry_classes", {"winreg_plugin.dll"}},
    {"quiet_shell", {"shell_plugin.dll"}},
    {"text_helpers", {"sysinfo_plugin.dll"}},
};

// Trailing blanks and '\r' are cut so CRLF output and padded lines compare equal. A final newline
// adds no empty line, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// An expected line as a pattern: the text literally, masks as patterns.
std::regex Pattern(const std::string& expected) {
  // Masks are tried at each position before the literal character. "<path>" needs a drive letter,
  // a colon and a backslash, then anything.
  static const struct {
    const char* mask;
    const char* pattern;
  } kMasks[] = {
      {"<any>", ".*"},
      {"<number>", "-?[0-9]+(\\.[0-9]+)?(e[-+][0-9]+)?"},
      {"<path>", "[A-Za-z]:\\\\.*"},
  };
  std::string pattern;
  for (size_t i = 0; i < expected.size();) {
    bool masked = false;
    for (const auto& m : kMasks) {
      // compare stops at the end of the string, so a mask that would run past the end simply does
      // not match there.
      if (expected.compare(i, std::strlen(m.mask), m.mask) == 0) {
        pattern += m.pattern;
        i += std::strlen(m.mask);
        masked = true;
        break;
      }
    }
    if (masked) continue;
    char c = expected[i++];
    // Regex metacharacters are escaped so literal text matches only itself. For example,
    // "x.<number>" becomes "x\.-?[0-9]+…", where the dot matches only a dot.
    if (std::strchr("\\^$.|?*+()[]{}", c)) pattern += '\\';
    pattern += c;
  }
  return std::regex(pattern);
}

bool Missing(const char* dll) {
  return !rbcheck::FileExists(rbhost::Host::ProgramFolder() + "\\" + dll);
}

class ExampleTest : public ::testing::TestWithParam<Example> {};

TEST_P(ExampleTest, PrintsWhatItShould) {
  const Example& e = GetParam();
  for (const char* dll : e.plugins) {
    ASSERT_FALSE(Missing(dll)) << dll << " is not built";
  }
  const std::string examples = RB_SOURCE_FOLDER "\\examples\\";
  const std::string outputs = RB_SOURCE_FOLDER "\\tests\\examples\\expected\\";
  std::vector<std::string> expected = Lines(rbcheck::ReadFile(outputs + e.name + ".txt"));
  // A missing or empty expected file gives no lines. It must fail here, or the test would only
  // check that rbhost printed nothing.
  ASSERT_FALSE(expected.empty()) << "no expected output for " << e.name;
  // The script path is quoted because the source folder may contain spaces.
  auto r = rbtest::RunRbhost("run " + rbtest::Quoted(examples + e.name + ".rbs"));
  // EXPECT rather than ASSERT, so that the output is still compared line by line after a bad exit.
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ("", r.err);
  std::vector<std::string> actual = Lines(r.out);
  // Runs to the longer of the two lists. A line present on one side only is shown as "(no line)",
  // and it fails through the index check, never through the pattern.
  for (size_t i = 0; i < expected.size() || i < actual.size(); ++i) {
    std::string want = i < expected.size() ? expected[i] : "(no line)";
    std::string got = i < actual.size() ? actual[i] : "(no line)";
    EXPECT_TRUE(i < expected.size() && i < actual.size() && std::regex_match(got, Pattern(want)))
        << "line " << i + 1 << ": expected \"" << want << "\", got \"" << got << "\"";
  }
}

// Test names come from the example names, so a failure names the script.
INSTANTIATE_TEST_SUITE_P(Examples, ExampleTest, ::testing::ValuesIn(kExamples),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
