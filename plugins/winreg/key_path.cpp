#include "key_path.h"

#include <cstring>
#include <utility>

#include "host_refs.h"
#include "host_strings.h"

using frame::kEncodingDefault;

namespace winreg {

// Root names in the order they are tried; none is a prefix of another.
struct RootKey {
  const char* name;
  HKEY handle;
};
static const RootKey kRootKeys[] = {
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},     {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},   {"HKEY_USERS", HKEY_USERS},
    {"HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA}, {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    {"HKEY_DYN_DATA", HKEY_DYN_DATA},
};

// The root that `text` starts with (compared with case), or null. Whatever
// follows the root name up to the first backslash is not looked at.
static const RootKey* MatchRoot(const char* text) {
  for (const RootKey& root : kRootKeys) {
    if (std::strncmp(text, root.name, std::strlen(root.name)) == 0) return &root;
  }
  return nullptr;
}

HostString ParseKeyPath(HostString keypath, REGSAM access, frame::UniqueHKey* key) {
  key->reset();
  if (keypath == nullptr) return nullptr;
  const char* text = frame::StringText(keypath);
  const RootKey* root = MatchRoot(text);
  if (root == nullptr) return nullptr;

  frame::UniqueHKey current(root->handle);
  frame::HostStringRef name(frame::StringFromText(root->name, kEncodingDefault));
  // Each backslash starts a level, which runs to the next backslash or the end.
  for (const char* slash = std::strchr(text, '\\'); slash != nullptr;) {
    const char* level = slash + 1;
    const char* next = std::strchr(level, '\\');
    const size_t length = next != nullptr ? static_cast<size_t>(next - level) : std::strlen(level);
    frame::HostStringRef levelName(frame::StringFromBytes(level, static_cast<int32_t>(length), kEncodingDefault));
    if (length > 0 && levelName.get() == nullptr) return nullptr;  // the host built no string
    frame::UniqueHKey opened;
    // An empty level reopens the current key.
    if (RegOpenKeyExA(current.get(), frame::StringText(levelName.get()), 0, access, opened.put()) != ERROR_SUCCESS)
      return nullptr;
    name.reset(levelName.release());
    current = std::move(opened);
    slash = next;
  }
  // A path ending in a backslash names its last level with nothing.
  if (name.get() == nullptr) return nullptr;
  *key = std::move(current);
  return name.release();
}

}  // namespace winreg
