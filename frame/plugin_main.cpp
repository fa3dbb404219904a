#include "plugin_main.h"

#include "host_services.h"
#ifdef RB_FRAME_STARTUP_CHECK
#include "startup_check.h"
#endif

namespace frame {
HostResolver g_resolver;
}

// The library's only export.
extern "C" __declspec(dllexport) void RB_CDECL REALPluginMain(HostResolver resolver) {
  frame::g_resolver = resolver;
  if (resolver != nullptr) {
    // Straight to the resolver: announcing the version fills no service slot.
    auto announce = reinterpret_cast<host::RegisterPluginVersion_fn>(resolver("RegisterPluginVersion"));
    if (announce != nullptr) announce(kPluginInterfaceVersion);
  }
#ifdef RB_FRAME_STARTUP_CHECK
  // Before the first registration: the records' owners may need the static
  // data that the check builds when the host skipped the initialisers.
  frame::CheckStartup();
#endif
  RegisterPluginContents();
}
