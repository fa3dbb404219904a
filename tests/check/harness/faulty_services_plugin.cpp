// A test plug-in whose faults lie in how it asks the host for services: it
// asks for one the host does not offer, and it remembers a null answer for
// another (so a host that offers it later is never asked again). Its members
// are otherwise sound.
#include <windows.h>

#include "host_services.h"
#include "plugin_main.h"
#include "records.h"

static HostString RB_CDECL Made(int32_t n);

static MethodRecord madeMethod = RB_METHOD(Made, "Made(n as Integer) as String");

// Fault: a service no host offers (a warning, not a failure).
void RegisterPluginContents() {
  frame::g_resolver("REALNoSuchService");
  host::PluginRegisterMethod(&madeMethod);
}

using BuildString = HostString(RB_CDECL*)(const char*, int32_t);

// Fault: asks once, and keeps the answer even when it was null.
static HostString RB_CDECL Made(int32_t) {
  static bool asked = false;
  static BuildString build = nullptr;
  if (!asked) {
    build = reinterpret_cast<BuildString>(frame::g_resolver("REALBuildString"));
    asked = true;
  }
  return build ? build("made", 4) : nullptr;
}
