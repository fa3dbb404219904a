// Removing a registry key with everything under it, for scratch keys.
#pragma once

#include <windows.h>

#include <string>

namespace rbtest {

// Removes `path` below `root` with every key under it; stops at a subkey
// that cannot be removed rather than trying it for ever.
void DeleteRegistryTree(HKEY root, const std::string& path);

}  // namespace rbtest
