#include "plugin_main.h"

#include "host_services.h"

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
  RegisterPluginContents();
}
