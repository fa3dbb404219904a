// A test-only plug-in that exercises the frame: service binding, records,
// instance data and the string utilities, each reachable from the host.
#include <cstddef>

#include "host_strings.h"
#include "plugin_main.h"

struct ProbeData {
  int32_t count;     // direct field
  int32_t bumped;    // written through InstanceData
  HostString label;  // direct String field: the host keeps its references
};

static void RB_CDECL Bump(HostObject self);
static HostString RB_CDECL Rebuild(HostString s, int32_t encoding);
static HostString RB_CDECL FromText(HostString s);
static int32_t RB_CDECL TextLength(HostString s);
static int32_t RB_CDECL AnswerVersion();

static PropertyRecord probeProperties[] = {
    {0, "Count", "Integer", 0, RB_DIRECT_FIELD, RB_DIRECT_FIELD, offsetof(ProbeData, count), 0, 0, 0},
    {0, "Bumped", "Integer", 0, RB_DIRECT_FIELD, nullptr, offsetof(ProbeData, bumped), 0, 0, 0},
    {0, "Label", "String", 0, RB_DIRECT_FIELD, RB_DIRECT_FIELD, offsetof(ProbeData, label), 0, 0, 0},
};
static MethodRecord probeMethods[] = {
    {RB_FUNCTION(Bump), nullptr, "Bump"},
};
static ClassRecord probeClass = {kRecordVersion, "Probe", nullptr, sizeof(ProbeData), 0, nullptr, nullptr,
                                 probeProperties, 3, probeMethods, 1, nullptr, 0, 0, 0, 0, 0, 0};
// A second class, so that the two get different offsets.
static ClassRecord otherClass = {kRecordVersion, "Other", nullptr, 4, 0, nullptr, nullptr,
                                 nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0};
static MethodRecord globalMethods[] = {
    {RB_FUNCTION(Rebuild), nullptr, "Rebuild(s as string, encoding as integer) as string"},
    {RB_FUNCTION(FromText), nullptr, "FromText(s as string) as string"},
    {RB_FUNCTION(TextLength), nullptr, "TextLength(s as string) as integer"},
    {RB_FUNCTION(AnswerVersion), nullptr, "AnswerVersion as integer"},
};

void RegisterPluginContents() {
  host::PluginRegisterClass(&otherClass);
  host::PluginRegisterClass(&probeClass);
  for (auto& m : globalMethods) host::PluginRegisterMethod(&m);
}

static void RB_CDECL Bump(HostObject self) { InstanceData<ProbeData>(self, probeClass)->bumped += 1; }

static HostString RB_CDECL Rebuild(HostString s, int32_t encoding) {
  return frame::StringFromBytes(frame::StringText(s), frame::StringLength(s), static_cast<uint32_t>(encoding));
}

static HostString RB_CDECL FromText(HostString s) { return frame::StringFromText(frame::StringText(s), 0); }

static int32_t RB_CDECL TextLength(HostString s) { return frame::StringLength(s); }

// Goes through a stub whose service answers a number, so binding can be seen.
static int32_t RB_CDECL AnswerVersion() { return static_cast<int32_t>(host::REALGetRBVersion()); }
