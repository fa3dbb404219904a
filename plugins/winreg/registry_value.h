// RegistryValueZPX: its plug-in data, its functions, type classification and
// creation.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "plugin_abi.h"

namespace winreg {

// Plug-in data of RegistryValueZPX; the host reads the first seven fields
// at their offsets.
struct ValueData {
  HostString name;  // held locked; nil for the default value
  int32_t size;     // data size when the object was made
  int32_t type;     // registry type when made or last written
  uint8_t isString;
  uint8_t isBinary;
  uint8_t isLong32;
  uint8_t isLong64;
  HostObject parentKey;  // held locked, so that keyHandle stays open
  uint8_t valid;         // 1 once made by a key; a `new` object stays 0 and does nothing
  uint8_t padding[3];
  HKEY keyHandle;  // the parent key's handle, borrowed
};
#if RB_ABI_I686
static_assert(sizeof(ValueData) == 28);
static_assert(offsetof(ValueData, isString) == 12);
static_assert(offsetof(ValueData, isLong64) == 15);
static_assert(offsetof(ValueData, parentKey) == 16);
static_assert(offsetof(ValueData, valid) == 20);
static_assert(offsetof(ValueData, keyHandle) == 24);
#endif

// Stores `type` and rewrites the four flags from it.
void SetValueType(ValueData* value, int32_t type);

// A value object for the value at enumeration position `index` of `key`
// (whose handle is `handle`); nil when there is none or no instance.
HostObject NewValueByIndex(HostObject key, HKEY handle, int32_t index);

// A value object for the value `name` of `key`, also when no such value
// exists yet (Size 0, Type 0), so that a setter can create it.
HostObject NewValueByName(HostObject key, HKEY handle, HostString name);

void RB_CDECL ConstructValue(HostObject self);
void RB_CDECL DestroyValue(HostObject self);
HostString RB_CDECL GetAsString(HostObject self, int32_t parameter);
void RB_CDECL SetAsString(HostObject self, int32_t parameter, HostString text);
HostString RB_CDECL GetAsBinaryString(HostObject self, int32_t parameter);
void RB_CDECL SetAsBinaryString(HostObject self, int32_t parameter, HostString bytes);
HostObject RB_CDECL GetAsBinary(HostObject self, int32_t parameter);
void RB_CDECL SetAsBinary(HostObject self, int32_t parameter, HostObject block);
int32_t RB_CDECL GetAsLong32(HostObject self, int32_t parameter);
void RB_CDECL SetAsLong32(HostObject self, int32_t parameter, int32_t number);
double RB_CDECL GetAsLong64(HostObject self, int32_t parameter);
void RB_CDECL SetAsLong64(HostObject self, int32_t parameter, double number);
void RB_CDECL SetBinaryStr(HostObject self, int32_t type, HostString data);
void RB_CDECL SetBinaryMem(HostObject self, int32_t type, HostObject data);
bool RB_CDECL DeleteValue(HostObject self);

}  // namespace winreg
