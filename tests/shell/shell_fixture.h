// A Shell plug-in test: a fresh host with shell_plugin.dll, and TMP pointing
// at a scratch folder, which must be empty again when the test ends (no
// capture file left behind). No blank in its name: Wine's cmd.exe cannot
// run pipes in such a temporary folder.
#pragma once

#include <windows.h>

#include <string>

#include "host_test.h"

namespace shelltest {

struct Outcome {
  int32_t code;
  std::string result;
};

inline bool operator==(const Outcome& a, const Outcome& b) { return a.code == b.code && a.result == b.result; }

inline std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "code " << o.code << ", Result \"" << testing::PrintToString(o.result) << "\"";
}

class ShellTest : public rbtest::PluginTest {
 protected:
  ShellTest() : PluginTest("shell_plugin.dll") {}
  void SetUp() override;
  void TearDown() override;

  // Execute on a new Shell with this TimeOut; a nil command when `command`
  // is null.
  Outcome Run(const char* command, int32_t timeOut = 2000);
  Outcome Run(const std::string& command, int32_t timeOut = 2000) { return Run(command.c_str(), timeOut); }
  void SetTemp(const std::string& folder);

  const std::string& TempFolder() const { return temp_->path(); }

 private:
  std::unique_ptr<rbcheck::ScratchFolder> temp_;
  std::string savedTmp_;
  bool hadTmp_ = false;
};

// A command line that runs the test program shell_emit.exe with `args`.
std::string Emit(const std::string& args);

// Names of the files in a folder.
std::vector<std::string> FilesIn(const std::string& folder);

// Live processes whose program file is `exeName`.
int CountProcesses(const char* exeName);

}  // namespace shelltest
