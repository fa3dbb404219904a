// RegistryKeyZPX: one open registry key. Enumerates, creates, opens and
// deletes subkeys and hands out value objects. Every read asks the registry
// afresh. The object owns its handle and closes it when the host destroys
// it; value objects lock their key, so a value's copy of the handle stays
// open while the value lives.
#include "registry_key.h"

#include "host_refs.h"
#include "host_strings.h"
#include "plugin_main.h"
#include "registry_value.h"
#include "winreg_records.h"

using frame::UniqueHKey;

namespace winreg {

// Access for keys that BASIC code may write through.
constexpr REGSAM kFullAccess = KEY_ALL_ACCESS;
// Room for a subkey name: 261 characters are asked for, the buffer has slack.
constexpr DWORD kNameChars = 261;
constexpr size_t kNameBufferSize = 264;

HostObject NewKeyObject(UniqueHKey handle, const char* name, int32_t length) {
  HostObject key = host::PluginNewInstance(registryKeyClass.name);
  if (key == nullptr) return nullptr;
  KeyData* data = InstanceData<KeyData>(key, registryKeyClass);
  data->valid = 1;
  if (name != nullptr && length != 0) data->name = frame::StringFromBytes(name, length, frame::kEncodingDefault);
  data->handle = handle.release();
  return key;
}

// The key's data when it is a valid key object, else null.
static KeyData* ValidKey(HostObject key) {
  KeyData* data = InstanceData<KeyData>(key, registryKeyClass);
  return data->valid ? data : nullptr;
}

// Closes the key's own handle (a predefined root stays open) and gives the
// name back.
void RB_CDECL DestroyKey(HostObject self) {
  KeyData* data = InstanceData<KeyData>(self, registryKeyClass);
  UniqueHKey closing(data->handle);
  data->handle = nullptr;
  frame::ClearField(&data->name);
}

// Number of subkeys; 0 on failure.
int32_t RB_CDECL ItemCount(HostObject self, int32_t) {
  const KeyData* data = ValidKey(self);
  if (data == nullptr) return 0;
  DWORD count = 0;
  if (RegQueryInfoKeyA(data->handle, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return 0;
  return static_cast<int32_t>(count);
}

// Number of values; 0 on failure.
int32_t RB_CDECL ValueCount(HostObject self, int32_t) {
  const KeyData* data = ValidKey(self);
  if (data == nullptr) return 0;
  DWORD count = 0;
  if (RegQueryInfoKeyA(data->handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return 0;
  return static_cast<int32_t>(count);
}

// A new key object for the subkey at a zero-based enumeration position,
// named by the subkey's own name; nil past the end, for a negative index, or
// when the subkey cannot be opened with full access.
HostObject RB_CDECL Item(HostObject self, int32_t index) {
  const KeyData* data = ValidKey(self);
  if (data == nullptr) return nullptr;
  char name[kNameBufferSize];
  DWORD count = kNameChars;
  if (RegEnumKeyExA(data->handle, static_cast<DWORD>(index), name, &count, nullptr, nullptr, nullptr, nullptr) !=
      ERROR_SUCCESS)
    return nullptr;
  UniqueHKey subkey;
  if (RegOpenKeyExA(data->handle, name, 0, kFullAccess, subkey.put()) != ERROR_SUCCESS) return nullptr;
  return NewKeyObject(std::move(subkey), name, static_cast<int32_t>(count));
}

// A new value object for the value at a zero-based enumeration position.
HostObject RB_CDECL ValueByIndex(HostObject self, int32_t index) {
  const KeyData* data = ValidKey(self);
  if (data == nullptr) return nullptr;
  return NewValueByIndex(self, data->handle, index);
}

// Creates the subkey `name` (all missing levels of a path with backslashes)
// or opens it when it exists; the object is named by the whole text.
HostObject RB_CDECL CreateKey(HostObject self, HostString name) {
  const KeyData* data = ValidKey(self);
  if (data == nullptr || name == nullptr) return nullptr;
  UniqueHKey subkey;
  if (RegCreateKeyExA(data->handle, frame::StringText(name), 0, nullptr, 0, kFullAccess, nullptr, subkey.put(),
                      nullptr) != ERROR_SUCCESS)
    return nullptr;
  return NewKeyObject(std::move(subkey), frame::StringText(name), frame::StringLength(name));
}

// True when the subkey was deleted (no recursion beyond what Windows does).
bool RB_CDECL DeleteSubkey(HostObject self, HostString keyname) {
  const KeyData* data = ValidKey(self);
  if (data == nullptr || keyname == nullptr) return false;
  return RegDeleteKeyA(data->handle, frame::StringText(keyname)) == ERROR_SUCCESS;
}

void RB_CDECL Flush(HostObject self) {
  const KeyData* data = ValidKey(self);
  if (data != nullptr) RegFlushKey(data->handle);
}

// A value object for the named value (nil or "" is the default value), also
// when the value does not exist yet.
HostObject RB_CDECL ValueItem(HostObject self, HostString name) {
  const KeyData* data = ValidKey(self);
  if (data == nullptr) return nullptr;
  return NewValueByName(self, data->handle, name);
}

}  // namespace winreg
