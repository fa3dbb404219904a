// Where a plug-in named on the command line is found.
#pragma once

#include <string>


namespace rbcheck {

// A name with a folder is used as given. A bare file name is looked for in
// the current folder, then beside rbhost.exe.
std::string ResolvePluginPath(const std::string& name);

}  // namespace rbcheck
