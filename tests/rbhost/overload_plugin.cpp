// A test-only plug-in whose global methods are overloaded so that a call can
// fit two forms equally, or fit one only by its object's class. Each form
// answers its own number, so a caller sees which one ran.
#include "host_services.h"
#include "plugin_main.h"

static int32_t RB_CDECL PickIntegerDouble(int32_t, double) { return 1; }
static int32_t RB_CDECL PickDoubleInteger(double, int32_t) { return 2; }
static int32_t RB_CDECL WhichGadget(HostObject) { return 1; }
static int32_t RB_CDECL WhichFolderItem(HostObject) { return 2; }

static ClassRecord gadgetClass = {kRecordVersion, "Gadget", nullptr, 4, 0, nullptr, nullptr, nullptr, 0,
                                  nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0};
static MethodRecord globalMethods[] = {
    {RB_FUNCTION(PickIntegerDouble), nullptr, "Pick(a as integer, b as double) as integer"},
    {RB_FUNCTION(PickDoubleInteger), nullptr, "Pick(a as double, b as integer) as integer"},
    {RB_FUNCTION(WhichGadget), nullptr, "Which(g as Gadget) as integer"},
    {RB_FUNCTION(WhichFolderItem), nullptr, "Which(f as FolderItem) as integer"},
};

void RegisterPluginContents() {
  host::PluginRegisterClass(&gadgetClass);
  for (auto& m : globalMethods) host::PluginRegisterMethod(&m);
}
