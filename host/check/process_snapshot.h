// What a process holds: its handles, its GDI objects, its private memory, and the references
// the host counts. Compared before and after many calls.
#pragma once

#include "host.h"
#include "process_resources.h"

namespace rbcheck {

struct Snapshot {
  int handles = 0;
  int gdiObjects = 0;
  int userObjects = 0;
  long long privateBytes = 0;
  int references = 0;

  static Snapshot Take(const rbhost::Host& host) {
    Snapshot s;
    s.handles = CountProcessHandles();
    s.gdiObjects = CountGdiObjects();
    s.userObjects = CountUserObjects();
    s.privateBytes = PrivateBytes();
    s.references = host.LiveReferences();
    return s;
  }
};

}  // namespace rbcheck
