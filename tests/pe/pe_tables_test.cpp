// Every deliverable stands alone: one undecorated export, REALPluginMain, and
// imports from Windows' own libraries only (no C++ runtime DLLs). The
// deliverables are the i686 build's; the x86_64 test build reads them from
// that build's folder.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <sstream>

#include "host_test.h"
#include "pe_image.h"

namespace {

std::vector<std::string> Deliverables() {
  std::vector<std::string> names;
  std::stringstream list(RB_DELIVERABLES);
  std::string name;
  while (std::getline(list, name, ',')) names.push_back(name + ".dll");
  return names;
}

std::string DeliverablesFolder() {
  std::string folder = RB_DELIVERABLES_FOLDER;
  return folder.empty() ? rbhost::Host::ProgramFolder() : folder;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

const char* const kWindowsLibraries[] = {"KERNEL32.DLL", "ADVAPI32.DLL", "USER32.DLL", "WINMM.DLL",
                                         "SHFOLDER.DLL", "SHELL32.DLL",  "OLE32.DLL",  "MSVCRT.DLL"};

class PeTables : public ::testing::TestWithParam<std::string> {};

TEST_P(PeTables, ExportsOnlyRealPluginMainAndImportsOnlyWindows) {
  rbcheck::PeTables t = rbcheck::ReadPeTables(DeliverablesFolder() + "\\" + GetParam());
  ASSERT_TRUE(t.ok) << t.error;
  EXPECT_EQ(t.machine, static_cast<unsigned>(IMAGE_FILE_MACHINE_I386));
  EXPECT_EQ(t.exports, std::vector<std::string>{"REALPluginMain"});
  for (const auto& dll : t.importedDlls) {
    bool allowed = std::find(std::begin(kWindowsLibraries), std::end(kWindowsLibraries), Upper(dll)) !=
                   std::end(kWindowsLibraries);
    EXPECT_TRUE(allowed) << GetParam() << " imports " << dll;
  }
}

// Lean: stripped, within the size budget, and without the C++ exception and
// unwinding machinery, which nothing in a plug-in built without exceptions
// can use. The link map beside each DLL still names what was linked in.
constexpr size_t kSizeBudget = 48 * 1024;

std::vector<std::string> RuntimeMachinery(const std::string& linkMap) {
  static const std::regex kDefinition(R"(^\s+0x[0-9a-fA-F]+\s+_*(__cxa_\w+|Unwind_\w+)\s*$)");
  std::vector<std::string> found;
  std::istringstream lines(linkMap);
  std::string line;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, m, kDefinition)) found.push_back(m[1]);
  }
  return found;
}

TEST_P(PeTables, IsStrippedWithinBudgetAndFreeOfExceptionMachinery) {
  const std::string dll = DeliverablesFolder() + "\\" + GetParam();
  rbcheck::PeTables t = rbcheck::ReadPeTables(dll);
  ASSERT_TRUE(t.ok) << t.error;
  EXPECT_FALSE(t.hasSymbolTable) << GetParam() << " is not stripped";
  EXPECT_LE(t.fileSize, kSizeBudget) << GetParam();
  const std::string linkMap = rbcheck::ReadFile(dll.substr(0, dll.size() - 4) + ".map");
  ASSERT_FALSE(linkMap.empty()) << "no link map beside " << GetParam();
  for (const auto& symbol : RuntimeMachinery(linkMap)) ADD_FAILURE() << GetParam() << " defines " << symbol;
}

// The check itself, on a plug-in built with the fault.
TEST(LeanCheck, FindsTheMachineryANothrowNewPullsIn) {
  const std::string linkMap = rbcheck::ReadFile(rbhost::Host::ProgramFolder() + "\\runtime_machinery_plugin.map");
  ASSERT_FALSE(linkMap.empty());
  EXPECT_FALSE(RuntimeMachinery(linkMap).empty());
}

INSTANTIATE_TEST_SUITE_P(Deliverables, PeTables, ::testing::ValuesIn(Deliverables()),
                         [](const auto& info) {
                           std::string name = info.param.substr(0, info.param.find('.'));
                           return name;
                         });

}  // namespace
