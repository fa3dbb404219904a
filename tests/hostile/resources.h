// What a process holds: its handles, its private memory, and the references
// the host counts. Compared before and after many calls.
#pragma once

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
    s.privateBytes = rbtest::PrivateBytes();
    s.references = host.LiveReferences();
    return s;
  }
};

}  // namespace hostile
