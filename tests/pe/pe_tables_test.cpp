// Every deliverable stands alone: one undecorated export, REALPluginMain, and
// imports from Windows' own libraries only (no C++ runtime DLLs). The
// deliverables are the i686 build's; the x86_64 test build reads them from
// that build's folder.
#include <windows.h>

#include <algorithm>
#include <cctype>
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
  rbtest::PeTables t = rbtest::ReadPeTables(DeliverablesFolder() + "\\" + GetParam());
  ASSERT_TRUE(t.ok) << t.error;
  EXPECT_EQ(t.machine, static_cast<unsigned>(IMAGE_FILE_MACHINE_I386));
  EXPECT_EQ(t.exports, std::vector<std::string>{"REALPluginMain"});
  for (const auto& dll : t.importedDlls) {
    bool allowed = std::find(std::begin(kWindowsLibraries), std::end(kWindowsLibraries), Upper(dll)) !=
                   std::end(kWindowsLibraries);
    EXPECT_TRUE(allowed) << GetParam() << " imports " << dll;
  }
}

INSTANTIATE_TEST_SUITE_P(Deliverables, PeTables, ::testing::ValuesIn(Deliverables()),
                         [](const auto& info) {
                           std::string name = info.param.substr(0, info.param.find('.'));
                           return name;
                         });

}  // namespace
