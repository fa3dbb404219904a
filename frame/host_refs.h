// Owners for host references held inside one call: each gives back the
// reference it holds (through "REALUnlockString" or "REALUnlockObject") on
// every path out, unless it was handed on with release(). Like the Win32
// owners beside them, they keep GetLastError across the release.
#pragma once

#include <windows.h>

#include <utility>

#include "host_services.h"

namespace frame {

template <typename T, void (*Unlock)(T)>
class HostRef {
 public:
  HostRef() = default;
  // Adopts a reference the caller owns (null is nil).
  explicit HostRef(T value) : value_(value) {}
  HostRef(const HostRef&) = delete;
  HostRef& operator=(const HostRef&) = delete;
  ~HostRef() { reset(); }

  T get() const { return value_; }
  explicit operator bool() const { return value_ != nullptr; }
  // Hands the reference on: to the caller's result or a stored field.
  T release() { return std::exchange(value_, nullptr); }
  void reset(T value = nullptr) {
    T old = std::exchange(value_, value);
    if (old != nullptr) {
      const DWORD error = GetLastError();
      Unlock(old);
      SetLastError(error);
    }
  }

 private:
  T value_ = nullptr;
};

using HostStringRef = HostRef<HostString, &host::REALUnlockString>;
using HostObjectRef = HostRef<HostObject, &host::REALUnlockObject>;

// Gives back the reference a stored field holds and leaves the field nil.
inline void ClearField(HostString* field) { HostStringRef dropped(std::exchange(*field, nullptr)); }
inline void ClearField(HostObject* field) { HostObjectRef dropped(std::exchange(*field, nullptr)); }

}  // namespace frame
