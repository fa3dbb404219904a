#include "win98.h"

#include <windows.h>

namespace rbtest {

bool RunningAsWin98() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

namespace {
bool MarkAsWin98(const std::string& exeName) {
  const std::string key = "Software\\Wine\\AppDefaults\\" + exeName;
  HKEY handle;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  static const char kVersion[] = "win98";
  const LONG status =
      RegSetValueExA(handle, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(kVersion), sizeof kVersion);
  RegCloseKey(handle);
  return status == ERROR_SUCCESS;
}
}  // namespace

rbcheck::ChildResult RunThisProgramAsWin98(const std::string& copyName, const std::string& gtestFilter, DWORD timeoutMs) {
  const std::string self = rbcheck::ProgramPath();
  const std::string folder = self.substr(0, self.find_last_of('\\') + 1);
  const std::string copy = folder + copyName + ".exe";
  rbcheck::ChildResult result;
  if (!CopyFileA(self.c_str(), copy.c_str(), FALSE)) {
    result.output = "cannot copy " + self + " to " + copy + ": error " + std::to_string(GetLastError());
    return result;
  }
  if (!MarkAsWin98(copyName + ".exe")) {
    result.output = "cannot set the Windows version for " + copyName + ".exe";
  } else {
    result = rbcheck::RunChild("\"" + copy + "\" --gtest_filter=" + gtestFilter, timeoutMs);
  }
  DeleteFileA(copy.c_str());
  return result;
}

}  // namespace rbtest
