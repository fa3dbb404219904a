#include "plugin_path.h"

#include <windows.h>

#include "host.h"

namespace rbcheck {

std::string ResolvePluginPath(const std::string& name) {
  if (name.find_first_of("\\/:") != std::string::npos) return name;
  DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ".\\" + name;
  return rbhost::Host::ProgramFolder() + "\\" + name;
}

}  // namespace rbcheck
