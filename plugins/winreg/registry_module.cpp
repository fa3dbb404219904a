// RegistryZPX: the entry to the registry. Hands out key objects for the root
// keys and for full paths, and reads one value by path in a single call.
// Every method ignores its instance.
#include <windows.h>

#include "host_refs.h"
#include "host_strings.h"
#include "key_path.h"
#include "plugin_main.h"
#include "registry_key.h"
#include "registry_read.h"
#include "registry_module.h"

using frame::kEncodingDefault;
using frame::kEncodingRegistryData;
using frame::UniqueHKey;

namespace winreg {

// The roots that have a method of their own, with the names their objects carry.
struct NamedRoot {
  HKEY handle;
  const char* name;
  int32_t length;
};
static const NamedRoot kClassesRoot = {HKEY_CLASSES_ROOT, "ClassesRoot", 11};
static const NamedRoot kCurrentConfig = {HKEY_CURRENT_CONFIG, "CurrentConfig", 13};
static const NamedRoot kCurrentUser = {HKEY_CURRENT_USER, "CurrentUser", 11};
static const NamedRoot kLocalMachine = {HKEY_LOCAL_MACHINE, "LocalMachine", 12};
static const NamedRoot kUsers = {HKEY_USERS, "Users", 5};

static HostObject RootObject(const NamedRoot& root) {
  return NewKeyObject(UniqueHKey(root.handle), root.name, root.length);
}

HostObject RB_CDECL ClassesRoot(HostObject) { return RootObject(kClassesRoot); }
HostObject RB_CDECL CurrentConfig(HostObject) { return RootObject(kCurrentConfig); }
HostObject RB_CDECL CurrentUser(HostObject) { return RootObject(kCurrentUser); }
HostObject RB_CDECL LocalMachine(HostObject) { return RootObject(kLocalMachine); }
HostObject RB_CDECL Users(HostObject) { return RootObject(kUsers); }

// A key object opened with full access from a path that starts with an
// HKEY_ root name, named by its deepest level; nil when the path cannot be
// opened.
HostObject RB_CDECL Key(HostObject, HostString keypath) {
  UniqueHKey key;
  frame::HostStringRef name(ParseKeyPath(keypath, KEY_ALL_ACCESS, &key));
  if (!name) return nullptr;
  return NewKeyObject(std::move(key), frame::StringText(name.get()), frame::StringLength(name.get()));
}

// Opens the key of `keypath` for reading only; false when it cannot.
static bool OpenForReading(HostString keypath, UniqueHKey* key) {
  frame::HostStringRef name(ParseKeyPath(keypath, KEY_READ, key));
  return static_cast<bool>(name);
}

// Reads a value of the key at `keypath` (a nil or empty name is the default
// value) as a string; the key opened for it is closed again.
static HostString ReadStringByPath(HostString keypath, HostString valuename, bool dropTerminator,
                                   uint32_t encoding) {
  UniqueHKey key;
  if (!OpenForReading(keypath, &key)) return nullptr;
  const char* name = frame::StringText(valuename);
  return ReadValueString(key.get(), name, ValueDataSize(key.get(), name), dropTerminator, encoding);
}

// The value's text without a terminating zero, encoding 0; nil on failure.
HostString RB_CDECL GetStringValue(HostObject, HostString keypath, HostString valuename) {
  return ReadStringByPath(keypath, valuename, true, kEncodingDefault);
}

// Every byte of the value, encoding 0xFFFF; nil on failure or no data.
HostString RB_CDECL GetBinaryStringValue(HostObject, HostString keypath, HostString valuename) {
  return ReadStringByPath(keypath, valuename, false, kEncodingRegistryData);
}

// The value's bytes in a new memory block; nil for a nil value name or on
// failure.
HostObject RB_CDECL GetBinaryValue(HostObject, HostString keypath, HostString valuename) {
  if (valuename == nullptr) return nullptr;
  UniqueHKey key;
  if (!OpenForReading(keypath, &key)) return nullptr;
  const char* name = frame::StringText(valuename);
  return ReadValueBlock(key.get(), name, ValueDataSize(key.get(), name));
}

}  // namespace winreg
