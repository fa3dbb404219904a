// RegistryZPX: the entry to the registry. Hands out key objects for the root
// keys and for full paths, and reads one value by path in a single call.
// Every method ignores its instance.
#include <windows.h>

#include "host_strings.h"
#include "key_path.h"
#include "plugin_main.h"
#include "registry_key.h"
#include "registry_read.h"
#include "winreg_records.h"

using frame::kEncodingDefault;
using frame::kEncodingRegistryData;
using frame::UniqueHKey;

static HostObject RB_CDECL ClassesRoot(HostObject self);
static HostObject RB_CDECL CurrentConfig(HostObject self);
static HostObject RB_CDECL CurrentUser(HostObject self);
static HostObject RB_CDECL LocalMachine(HostObject self);
static HostObject RB_CDECL Users(HostObject self);
static HostObject RB_CDECL Key(HostObject self, HostString keypath);
static HostString RB_CDECL GetStringValue(HostObject self, HostString keypath, HostString valuename);
static HostString RB_CDECL GetBinaryStringValue(HostObject self, HostString keypath, HostString valuename);
static HostObject RB_CDECL GetBinaryValue(HostObject self, HostString keypath, HostString valuename);

// The BASIC surface, in record order.
static MethodRecord moduleMethods[] = {
    {RB_FUNCTION(ClassesRoot), nullptr, "ClassesRoot as RegistryKeyZPX"},
    {RB_FUNCTION(CurrentConfig), nullptr, "CurrentConfig as RegistryKeyZPX"},
    {RB_FUNCTION(CurrentUser), nullptr, "CurrentUser as RegistryKeyZPX"},
    {RB_FUNCTION(LocalMachine), nullptr, "LocalMachine as RegistryKeyZPX"},
    {RB_FUNCTION(Users), nullptr, "Users as RegistryKeyZPX"},
    {RB_FUNCTION(Key), nullptr, "Key(keypath as string) as RegistryKeyZPX"},
    {RB_FUNCTION(GetStringValue), nullptr, "getStringValue(keypath as string,valuename as string) as String"},
    {RB_FUNCTION(GetBinaryStringValue), nullptr,
     "getBinaryStringValue(keypath as string,valuename as string) as String"},
    {RB_FUNCTION(GetBinaryValue), nullptr, "getBinaryValue(keypath as string,valuename as string) as Memoryblock"},
};

// Four bytes of instance data that nothing uses.
ClassRecord registryModuleClass = {
    kRecordVersion, "RegistryZPX", nullptr, 4, 0, nullptr, nullptr, nullptr, 0,
    moduleMethods, sizeof moduleMethods / sizeof moduleMethods[0], nullptr, 0, 0, 0, 0, 0, 0};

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

static HostObject RB_CDECL ClassesRoot(HostObject) { return RootObject(kClassesRoot); }
static HostObject RB_CDECL CurrentConfig(HostObject) { return RootObject(kCurrentConfig); }
static HostObject RB_CDECL CurrentUser(HostObject) { return RootObject(kCurrentUser); }
static HostObject RB_CDECL LocalMachine(HostObject) { return RootObject(kLocalMachine); }
static HostObject RB_CDECL Users(HostObject) { return RootObject(kUsers); }

// A key object opened with full access from a path that starts with an
// HKEY_ root name, named by its deepest level; nil when the path cannot be
// opened.
static HostObject RB_CDECL Key(HostObject, HostString keypath) {
  UniqueHKey key;
  HostString name = ParseKeyPath(keypath, KEY_ALL_ACCESS, &key);
  if (name == nullptr) return nullptr;
  HostObject object = NewKeyObject(std::move(key), frame::StringText(name), frame::StringLength(name));
  host::REALUnlockString(name);
  return object;
}

// Opens the key of `keypath` for reading only; false when it cannot.
static bool OpenForReading(HostString keypath, UniqueHKey* key) {
  HostString name = ParseKeyPath(keypath, KEY_READ, key);
  if (name == nullptr) return false;
  host::REALUnlockString(name);
  return true;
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
static HostString RB_CDECL GetStringValue(HostObject, HostString keypath, HostString valuename) {
  return ReadStringByPath(keypath, valuename, true, kEncodingDefault);
}

// Every byte of the value, encoding 0xFFFF; nil on failure or no data.
static HostString RB_CDECL GetBinaryStringValue(HostObject, HostString keypath, HostString valuename) {
  return ReadStringByPath(keypath, valuename, false, kEncodingRegistryData);
}

// The value's bytes in a new memory block; nil for a nil value name or on
// failure.
static HostObject RB_CDECL GetBinaryValue(HostObject, HostString keypath, HostString valuename) {
  if (valuename == nullptr) return nullptr;
  UniqueHKey key;
  if (!OpenForReading(keypath, &key)) return nullptr;
  const char* name = frame::StringText(valuename);
  return ReadValueBlock(key.get(), name, ValueDataSize(key.get(), name));
}
