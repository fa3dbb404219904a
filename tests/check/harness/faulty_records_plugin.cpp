// A test plug-in whose records are wrong, for the checker's own tests: the
// records check must name each faulty record, and since no host could trust
// such records, no later check may call the plug-in.
#include "host_services.h"
#include "plugin_main.h"
#include "records.h"

struct Slot {
  int32_t value;
};

static int32_t RB_CDECL Fine(HostObject self, int32_t x);

static PropertyRecord faultyProperties[] = {
    RB_FIELD("Value", "Integer", Slot, value),
    // Fault: a direct field just past the end of the instance data.
    PropertyRecord{0, "Outside", "Integer", 0, RB_DIRECT_FIELD, RB_DIRECT_FIELD, static_cast<int32_t>(sizeof(Slot)),
                   0, 0, 0},
};

static MethodRecord faultyMethods[] = {
    RB_METHOD(Fine, "Fine(x as Integer) as Integer"),
    // Fault: a declaration no caller can read.
    RB_METHOD(Fine, "Broken(x as"),
    // Fault: a parameter of a type no host knows.
    RB_METHOD(Fine, "Add(n as Integr) as Integer"),
    // Fault: a record without a function.
    MethodRecord{nullptr, nullptr, "Nothing as Integer"},
};

static ClassRecord faultyClass =
    RB_CLASS("Faulty", nullptr, sizeof(Slot), nullptr, nullptr, faultyProperties, faultyMethods, nullptr);

void RegisterPluginContents() { host::PluginRegisterClass(&faultyClass); }

static int32_t RB_CDECL Fine(HostObject, int32_t x) { return x; }
