#include "plugin_path.h"

#include <windows.h>

#include "host.h"

namespace rbtool {

const char* const kProjectPlugins[7] = {
    "shell_plugin.dll",    "winreg_plugin.dll",   "sysinfo_plugin.dll",      "special_folders_plugin.dll",
    "shortcut_plugin.dll", "mac_file_plugin.dll", "resource_fork_plugin.dll",
};

std::string ResolvePluginPath(const std::string& name) {
  if (name.find_first_of("\\/:") != std::string::npos) return name;
  DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ".\\" + name;
  return rbhost::Host::ProgramFolder() + "\\" + name;
}

}  // namespace rbtool
