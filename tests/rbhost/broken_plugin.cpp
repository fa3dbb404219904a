// A test-only plug-in built once per defect (DEFECT_<name>), each build with
// exactly one record fault that `rbhost describe` must report.
#include "host_services.h"
#include "plugin_main.h"

static void RB_CDECL Poke(HostObject, int32_t) {}
static int32_t RB_CDECL Answer() { return 42; }

#if defined(DEFECT_null_declaration)
#define POKE_DECLARATION nullptr
#elif defined(DEFECT_bad_declaration)
#define POKE_DECLARATION "Poke(n integer"
#elif defined(DEFECT_unknown_type)
#define POKE_DECLARATION "Poke(n as Integr)"
#else
#define POKE_DECLARATION "Poke(n as integer)"
#endif

#if defined(DEFECT_field_outside)
#define VALUE_OFFSET 8  // an Integer at 8 needs 12 bytes; the class has 8
#else
#define VALUE_OFFSET 4
#endif

static PropertyRecord brokenProperties[] = {
    {0, "Value", "Integer", 0, RB_DIRECT_FIELD, RB_DIRECT_FIELD, VALUE_OFFSET, 0, 0, 0},
};

// Two real method records, then words that are not a record: a count of 3
// runs into them.
static struct {
  MethodRecord methods[2];
  uintptr_t junk[3];
} brokenMethods = {
    {
        {RB_FUNCTION(Poke), nullptr, POKE_DECLARATION},
        {RB_FUNCTION(Poke), nullptr, "Prod(n as integer)"},
    },
    {0x13572468u, 0, 0xFFFFFF00u},
};

#if defined(DEFECT_count_mismatch)
#define METHOD_COUNT 3
#else
#define METHOD_COUNT 2
#endif

#if defined(DEFECT_version)
#define CLASS_VERSION 4
#else
#define CLASS_VERSION kRecordVersion
#endif

#if defined(DEFECT_null_name)
#define CLASS_NAME nullptr
#else
#define CLASS_NAME "Broken"
#endif

static ClassRecord brokenClass = {CLASS_VERSION, CLASS_NAME, nullptr, 8, 0, nullptr, nullptr,
                                  brokenProperties, 1, brokenMethods.methods, METHOD_COUNT, nullptr, 0,
                                  0, 0, 0, 0, 0};

static MethodRecord brokenGlobals[] = {
    {RB_FUNCTION(Answer), nullptr, "Answer as integer"},
};

void RegisterPluginContents() {
  host::PluginRegisterClass(&brokenClass);
  for (auto& m : brokenGlobals) host::PluginRegisterMethod(&m);
}
