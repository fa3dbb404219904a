// RegistryKeyZPX: its plug-in data, its functions, and the one way the
// plug-in makes key objects.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "plugin_abi.h"
#include "win32_owners.h"

namespace winreg {

// Plug-in data of RegistryKeyZPX; the host reads Name at its offset.
struct KeyData {
  HostString name;  // the key's name when the object was made, or nil
  uint8_t valid;    // 1 once made by NewKeyObject; a `new` object stays 0 and does nothing
  uint8_t padding[3];
  HKEY handle;  // owned by the object, closed by its destructor unless predefined
};
#if RB_ABI_I686
static_assert(sizeof(KeyData) == 12);
static_assert(offsetof(KeyData, valid) == 4);
static_assert(offsetof(KeyData, handle) == 8);
#endif

// A new key object that owns `handle` and is named by `length` bytes of
// `name` (nil name for none). Nil when the host makes no instance; the handle
// is then closed here.
HostObject NewKeyObject(frame::UniqueHKey handle, const char* name, int32_t length);

void RB_CDECL DestroyKey(HostObject self);
int32_t RB_CDECL ItemCount(HostObject self, int32_t parameter);
int32_t RB_CDECL ValueCount(HostObject self, int32_t parameter);
HostObject RB_CDECL Item(HostObject self, int32_t index);
HostObject RB_CDECL ValueByIndex(HostObject self, int32_t index);
HostObject RB_CDECL CreateKey(HostObject self, HostString name);
bool RB_CDECL DeleteSubkey(HostObject self, HostString keyname);
void RB_CDECL Flush(HostObject self);
HostObject RB_CDECL ValueItem(HostObject self, HostString name);

}  // namespace winreg
