// What this process holds, for snapshots taken before and after work that
// must not accumulate anything.
#pragma once

namespace rbcheck {

// Handles this process holds, counted through the system's handle table
// (GetProcessHandleCount is a stub under Wine); -1 when they cannot be
// counted.
int CountProcessHandles();

// Bytes of private memory committed to this process; -1 when unknown.
long long PrivateBytes();

}  // namespace rbcheck
