// resource_fork_plugin: the resource-fork stream functions, so that BASIC
// sources written for the Macintosh compile and run. Windows files have no
// resource fork: every function answers at once that there is no stream,
// touches no file and keeps no state.
#include "host_services.h"
#include "plugin_main.h"
#include "startup_check.h"

// Where a reference number or a count would be returned: none.
constexpr int32_t kNoStream = -1;

static int32_t RB_CDECL OpenRFStream(HostObject file, uint32_t write);
static int32_t RB_CDECL GetRFStreamEOF(int32_t refnum);
static void RB_CDECL SetRFStreamEOF(int32_t refnum, int32_t eof);
static HostString RB_CDECL ReadFromRFStream(int32_t refnum, int32_t bytes);
static int32_t RB_CDECL WriteToRFStream(int32_t refnum, HostString data, int32_t bytes);
static void RB_CDECL CloseRFStream(int32_t refnum);

// The BASIC surface, in registration order.
static MethodRecord globalMethods[] = {
    {RB_FUNCTION(OpenRFStream), nullptr, "OpenRFStream(file as FolderItem, write as boolean) as integer"},
    {RB_FUNCTION(GetRFStreamEOF), nullptr, "GetRFStreamEOF(refnum as integer) as integer"},
    {RB_FUNCTION(SetRFStreamEOF), nullptr, "SetRFStreamEOF(refnum as integer,eof as integer)"},
    {RB_FUNCTION(ReadFromRFStream), nullptr, "ReadFromRFStream(refnum as integer,bytes as integer) as string"},
    {RB_FUNCTION(WriteToRFStream), nullptr,
     "WriteToRFStream(refnum as integer, data as string, bytes as integer) as integer"},
    {RB_FUNCTION(CloseRFStream), nullptr, "CloseRFStream(refnum as integer)"},
};

void PluginLoadHook() {}
void PluginUnloadHook() {}

void RegisterPluginContents() {
  frame::CheckStartup();
  for (auto& method : globalMethods) host::PluginRegisterMethod(&method);
}

// -1: no stream is ever opened, for reading or writing.
static int32_t RB_CDECL OpenRFStream(HostObject, uint32_t) { return kNoStream; }

// -1: no stream has an end.
static int32_t RB_CDECL GetRFStreamEOF(int32_t) { return kNoStream; }

static void RB_CDECL SetRFStreamEOF(int32_t, int32_t) {}

// A new empty string, whatever is asked for; nil without "REALBuildString".
static HostString RB_CDECL ReadFromRFStream(int32_t, int32_t) { return host::REALBuildString("", 0); }

// -1: nothing written; `data` is not read.
static int32_t RB_CDECL WriteToRFStream(int32_t, HostString, int32_t) { return kNoStream; }

static void RB_CDECL CloseRFStream(int32_t) {}
