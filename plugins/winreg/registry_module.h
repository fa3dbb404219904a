// RegistryZPX: key objects for the root keys and for full paths, and reads of
// one value by path. Every method ignores its instance.
#pragma once

#include <cstdint>

#include "plugin_abi.h"

namespace winreg {

// Four bytes of instance data that nothing uses.
constexpr int32_t kRegistryModuleDataSize = 4;

HostObject RB_CDECL ClassesRoot(HostObject self);
HostObject RB_CDECL CurrentConfig(HostObject self);
HostObject RB_CDECL CurrentUser(HostObject self);
HostObject RB_CDECL LocalMachine(HostObject self);
HostObject RB_CDECL Users(HostObject self);
HostObject RB_CDECL Key(HostObject self, HostString keypath);
HostString RB_CDECL GetStringValue(HostObject self, HostString keypath, HostString valuename);
HostString RB_CDECL GetBinaryStringValue(HostObject self, HostString keypath, HostString valuename);
HostObject RB_CDECL GetBinaryValue(HostObject self, HostString keypath, HostString valuename);

}  // namespace winreg
