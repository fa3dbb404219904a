// Owners for host references held inside one call: each gives back the
// reference it holds (through "REALUnlockString" or "REALUnlockObject") on
// every path out, unless it was handed on with release(). They are the
// frame's Win32 owner with host traits. The host's unlock may run code of the
// host's (an object's destructor), so GetLastError is kept across it.
#pragma once

#include <utility>

#include "host_services.h"
#include "win32_owners.h"

namespace frame {

struct HostStringTraits {
  using Type = HostString;
  static HostString Invalid() { return nullptr; }
  static void Close(HostString s) {
    const LastErrorKeeper keep;
    host::REALUnlockString(s);
  }
};
struct HostObjectTraits {
  using Type = HostObject;
  static HostObject Invalid() { return nullptr; }
  static void Close(HostObject o) {
    const LastErrorKeeper keep;
    host::REALUnlockObject(o);
  }
};

using HostStringRef = UniqueResource<HostStringTraits>;
using HostObjectRef = UniqueResource<HostObjectTraits>;

// Gives back the reference a stored field holds and leaves the field nil.
inline void ClearField(HostString* field) { HostStringRef dropped(std::exchange(*field, nullptr)); }
inline void ClearField(HostObject* field) { HostObjectRef dropped(std::exchange(*field, nullptr)); }

}  // namespace frame
