// RegistryValueZPX: one named value of a registry key. Remembers the name,
// size and type it had when made, and reads or writes the data at once as
// text, raw bytes, a memory block, a 32-bit or a 64-bit integer.
#include "registry_value.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "host_refs.h"
#include "host_strings.h"
#include "plugin_main.h"
#include "registry_read.h"
#include "winreg_records.h"

using frame::kEncodingDefault;
using frame::kEncodingRegistryData;
using frame::StringLength;
using frame::StringText;

namespace winreg {

// Room for a value name: 261 characters are asked for, the buffer has slack.
constexpr DWORD kNameChars = 261;
constexpr size_t kNameBufferSize = 264;

// Which of the four flags each registry type sets (types above 11: none).
struct TypeFlags {
  uint8_t isString, isBinary, isLong32, isLong64;
};
static const TypeFlags kTypeFlags[] = {
    {0, 1, 0, 0},  // 0 REG_NONE
    {1, 0, 0, 0},  // 1 REG_SZ
    {1, 0, 0, 0},  // 2 REG_EXPAND_SZ
    {0, 1, 0, 0},  // 3 REG_BINARY
    {0, 0, 1, 0},  // 4 REG_DWORD
    {0, 0, 1, 0},  // 5 REG_DWORD_BIG_ENDIAN
    {0, 1, 0, 0},  // 6 REG_LINK
    {0, 1, 0, 0},  // 7 REG_MULTI_SZ
    {0, 1, 0, 0},  // 8 REG_RESOURCE_LIST
    {0, 0, 0, 0},  // 9 REG_FULL_RESOURCE_DESCRIPTOR
    {0, 0, 0, 0},  // 10 REG_RESOURCE_REQUIREMENTS_LIST
    {0, 0, 0, 1},  // 11 REG_QWORD
};

void SetValueType(ValueData* value, int32_t type) {
  value->type = type;
  const uint32_t index = static_cast<uint32_t>(type);
  const TypeFlags flags = index < std::size(kTypeFlags) ? kTypeFlags[index] : TypeFlags{};
  value->isString = flags.isString;
  value->isBinary = flags.isBinary;
  value->isLong32 = flags.isLong32;
  value->isLong64 = flags.isLong64;
}

// A new valid value object tied to `key`, which it locks; null when the
// host makes no instance, or cannot add the reference that keeps the key,
// and so the handle, alive.
static ValueData* MakeValue(HostObject key, HKEY handle, HostObject* made) {
  *made = nullptr;
  if (!host::OffersREALLockObject()) return nullptr;
  *made = host::PluginNewInstance(registryValueClass.name);
  if (*made == nullptr) return nullptr;
  ValueData* value = InstanceData<ValueData>(*made, registryValueClass);
  value->valid = 1;
  value->keyHandle = handle;
  value->parentKey = key;
  host::REALLockObject(key);
  return value;
}

HostObject NewValueByIndex(HostObject key, HKEY handle, int32_t index) {
  char name[kNameBufferSize];
  name[0] = '\0';
  DWORD count = kNameChars;
  DWORD type = 0;
  DWORD size = 0;
  if (RegEnumValueA(handle, static_cast<DWORD>(index), name, &count, nullptr, &type, nullptr, &size) !=
      ERROR_SUCCESS)
    return nullptr;
  HostObject made;
  ValueData* value = MakeValue(key, handle, &made);
  if (value == nullptr) return nullptr;
  if (count > 0) value->name = frame::StringFromBytes(name, static_cast<int32_t>(count), kEncodingDefault);
  value->size = static_cast<int32_t>(size);
  SetValueType(value, static_cast<int32_t>(type));
  return made;
}

HostObject NewValueByName(HostObject key, HKEY handle, HostString name) {
  // The object keeps the caller's name; without a reference of its own it
  // would give back one it never took.
  if (name != nullptr && !host::OffersREALLockString()) return nullptr;
  DWORD type = 0;
  DWORD size = 0;
  const bool exists = RegQueryValueExA(handle, StringText(name), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  HostObject made;
  ValueData* value = MakeValue(key, handle, &made);
  if (value == nullptr) return nullptr;
  value->name = name;
  if (name != nullptr) host::REALLockString(name);
  value->size = exists ? static_cast<int32_t>(size) : 0;
  SetValueType(value, exists ? static_cast<int32_t>(type) : 0);
  return made;
}

// The data of a valid value object, else null.
static ValueData* ValidValue(HostObject self) {
  ValueData* value = InstanceData<ValueData>(self, registryValueClass);
  return value->valid ? value : nullptr;
}

// Instances start zero-filled, which is all a value object needs.
void RB_CDECL ConstructValue(HostObject) {}

// Gives back the locks on the parent key and the name.
void RB_CDECL DestroyValue(HostObject self) {
  ValueData* value = InstanceData<ValueData>(self, registryValueClass);
  frame::ClearField(&value->parentKey);
  frame::ClearField(&value->name);
}

// Writes `count` bytes as `type`, ignoring the answer, and takes the type.
static void WriteValue(ValueData* value, DWORD type, const void* bytes, DWORD count) {
  RegSetValueExA(value->keyHandle, StringText(value->name), 0, type, static_cast<const BYTE*>(bytes), count);
  SetValueType(value, static_cast<int32_t>(type));
}

// The data as text (encoding 0xFFFF) without a terminating zero; nil for a
// value of no data or when the read fails.
HostString RB_CDECL GetAsString(HostObject self, int32_t) {
  const ValueData* value = ValidValue(self);
  if (value == nullptr || value->size <= 0) return nullptr;
  return ReadValueString(value->keyHandle, StringText(value->name), static_cast<DWORD>(value->size), true,
                         kEncodingRegistryData);
}

// Writes REG_SZ: the text up to its first zero byte and one terminating zero.
void RB_CDECL SetAsString(HostObject self, int32_t, HostString text) {
  ValueData* value = ValidValue(self);
  if (value == nullptr) return;
  const char* bytes = StringText(text);
  WriteValue(value, REG_SZ, bytes, static_cast<DWORD>(std::strlen(bytes) + 1));
}

// Every byte of the data (encoding 0xFFFF); nil as for asString.
HostString RB_CDECL GetAsBinaryString(HostObject self, int32_t) {
  const ValueData* value = ValidValue(self);
  if (value == nullptr || value->size <= 0) return nullptr;
  return ReadValueString(value->keyHandle, StringText(value->name), static_cast<DWORD>(value->size), false,
                         kEncodingRegistryData);
}

void RB_CDECL SetAsBinaryString(HostObject self, int32_t, HostString bytes) {
  SetBinaryStr(self, REG_BINARY, bytes);
}

// The data in a new memory block; nil as for asString.
HostObject RB_CDECL GetAsBinary(HostObject self, int32_t) {
  const ValueData* value = ValidValue(self);
  if (value == nullptr || value->size <= 0) return nullptr;
  DWORD read = 0;
  frame::HostObjectRef block(
      ReadValueBlock(value->keyHandle, StringText(value->name), static_cast<DWORD>(value->size), &read));
  // The value lost all its data since the object learned its size.
  if (read == 0) return nullptr;
  return block.release();
}

void RB_CDECL SetAsBinary(HostObject self, int32_t, HostObject block) {
  SetBinaryMem(self, REG_BINARY, block);
}

// The first four bytes as a signed integer in x86 order (no byte swap for
// REG_DWORD_BIG_ENDIAN); 0 when the value is missing or larger than four
// bytes, whose read leaves the buffer undefined. Sets Size to 4.
int32_t RB_CDECL GetAsLong32(HostObject self, int32_t) {
  ValueData* value = ValidValue(self);
  if (value == nullptr) return 0;
  value->size = 4;
  int32_t number = 0;
  DWORD count = sizeof number;
  if (RegQueryValueExA(value->keyHandle, StringText(value->name), nullptr, nullptr,
                       reinterpret_cast<BYTE*>(&number), &count) != ERROR_SUCCESS)
    return 0;
  return number;
}

void RB_CDECL SetAsLong32(HostObject self, int32_t, int32_t number) {
  ValueData* value = ValidValue(self);
  if (value == nullptr) return;
  WriteValue(value, REG_DWORD, &number, sizeof number);
}

// The first eight bytes as a signed 64-bit integer, as the nearest Double;
// 0 as for asLong32. Sets Size to 8.
double RB_CDECL GetAsLong64(HostObject self, int32_t) {
  ValueData* value = ValidValue(self);
  if (value == nullptr) return 0;
  value->size = 8;
  int64_t number = 0;
  DWORD count = sizeof number;
  if (RegQueryValueExA(value->keyHandle, StringText(value->name), nullptr, nullptr,
                       reinterpret_cast<BYTE*>(&number), &count) != ERROR_SUCCESS)
    return 0;
  return static_cast<double>(number);
}

// `number` truncated toward zero; NaN gives 0 and values beyond the signed
// 64-bit range give its nearest limit (a plain conversion is undefined there).
static int64_t ToInt64(double number) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (std::isnan(number)) return 0;
  if (number >= kTwoTo63) return INT64_MAX;
  if (number < -kTwoTo63) return INT64_MIN;
  return static_cast<int64_t>(number);
}

// Writes REG_QWORD.
void RB_CDECL SetAsLong64(HostObject self, int32_t, double number) {
  ValueData* value = ValidValue(self);
  if (value == nullptr) return;
  const int64_t whole = ToInt64(number);
  WriteValue(value, REG_QWORD, &whole, sizeof whole);
}

// Writes the string's bytes as they are, no terminator added, as type `type`.
void RB_CDECL SetBinaryStr(HostObject self, int32_t type, HostString data) {
  ValueData* value = ValidValue(self);
  if (value == nullptr) return;
  WriteValue(value, static_cast<DWORD>(type), StringText(data), static_cast<DWORD>(StringLength(data)));
}

// Writes the block's bytes as type `type`; a nil block writes no bytes.
void RB_CDECL SetBinaryMem(HostObject self, int32_t type, HostObject data) {
  ValueData* value = ValidValue(self);
  if (value == nullptr) return;
  const void* bytes = nullptr;
  int32_t count = 0;
  if (data != nullptr) {
    bytes = host::memoryBlockGetPtr(data);
    count = host::memoryBlockGetSize(data);
  }
  if (bytes == nullptr || count < 0) count = 0;
  WriteValue(value, static_cast<DWORD>(type), bytes, static_cast<DWORD>(count));
}

// True when the value was deleted; the object stays usable.
bool RB_CDECL DeleteValue(HostObject self) {
  const ValueData* value = ValidValue(self);
  if (value == nullptr) return false;
  return RegDeleteValueA(value->keyHandle, StringText(value->name)) == ERROR_SUCCESS;
}

}  // namespace winreg
