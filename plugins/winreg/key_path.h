// Opening a key from a full path such as "HKEY_CURRENT_USER\Software\x".
#pragma once

#include <windows.h>

#include "plugin_abi.h"
#include "win32_owners.h"

// Opens every level of `keypath` below its root with `access`. Returns the
// deepest level's name (a new host string, the caller's reference) and leaves
// the open key in `*key` (the predefined root for a bare root name). Nil when
// the path is nil, starts with no root name, a level cannot be opened, or the
// last level's name is empty; `*key` is then empty.
namespace winreg {

HostString ParseKeyPath(HostString keypath, REGSAM access, frame::UniqueHKey* key);

}  // namespace winreg
