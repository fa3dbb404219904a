// A test-only plug-in that runs the start-up check (it links the frame's
// start-up variant) and reports how often its load hook ran.
#include "plugin_main.h"
#include "startup_check.h"
#include "host_services.h"

static int32_t loadHookRuns;

void PluginLoadHook() { ++loadHookRuns; }
void PluginUnloadHook() {}

static int32_t RB_CDECL LoadHookRuns() { return loadHookRuns; }
static int32_t RB_CDECL Marker() { return static_cast<int32_t>(frame::GlobalsMarker); }

static MethodRecord globalMethods[] = {
    {RB_FUNCTION(LoadHookRuns), nullptr, "LoadHookRuns as integer"},
    {RB_FUNCTION(Marker), nullptr, "Marker as integer"},
};

void RegisterPluginContents() {
  for (auto& m : globalMethods) host::PluginRegisterMethod(&m);
}
