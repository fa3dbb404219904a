// What a process holds: its handles, its private memory, and the references
// the host counts. Compared before and after many calls.
#pragma once

#include <windows.h>
#include <psapi.h>

#include "host.h"
#include "host_test.h"

namespace hostile {

struct Snapshot {
  int handles = 0;
  long long privateBytes = 0;
  int references = 0;

  static Snapshot Take(const rbhost::Host& host) {
    Snapshot s;
    s.handles = rbtest::ProcessHandleCount();
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof counters))
      // Wine leaves PrivateUsage 0; PagefileUsage is the same commit charge.
      s.privateBytes = static_cast<long long>(counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage);
    s.references = host.LiveReferences();
    return s;
  }
};

}  // namespace hostile
