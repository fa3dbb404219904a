// resource_fork_plugin: the resource-fork stream functions, so that BASIC
// sources written for the Macintosh compile and run. Windows files have no
// resource fork: every function answers at once that there is no stream,
// touches no file and keeps no state.
#include "host_services.h"
#include "plugin_main.h"
#include "records.h"

namespace resource_fork {

// Where a reference number or a count would be returned: none.
constexpr int32_t kNoStream = -1;

static int32_t RB_CDECL OpenRFStream(HostObject file, uint8_t write);
static int32_t RB_CDECL GetRFStreamEOF(int32_t refnum);
static void RB_CDECL SetRFStreamEOF(int32_t refnum, int32_t eof);
static HostString RB_CDECL ReadFromRFStream(int32_t refnum, int32_t bytes);
static int32_t RB_CDECL WriteToRFStream(int32_t refnum, HostString data, int32_t bytes);
static void RB_CDECL CloseRFStream(int32_t refnum);

// The BASIC surface, in registration order.
static MethodRecord globalMethods[] = {
    RB_METHOD(OpenRFStream, "OpenRFStream(file as FolderItem, write as boolean) as integer"),
    RB_METHOD(GetRFStreamEOF, "GetRFStreamEOF(refnum as integer) as integer"),
    RB_METHOD(SetRFStreamEOF, "SetRFStreamEOF(refnum as integer,eof as integer)"),
    RB_METHOD(ReadFromRFStream, "ReadFromRFStream(refnum as integer,bytes as integer) as string"),
    RB_METHOD(WriteToRFStream, "WriteToRFStream(refnum as integer, data as string, bytes as integer) as integer"),
    RB_METHOD(CloseRFStream, "CloseRFStream(refnum as integer)"),
};

// -1: no stream is ever opened, for reading or writing.
static int32_t RB_CDECL OpenRFStream(HostObject, uint8_t) { return kNoStream; }

// -1: no stream has an end.
static int32_t RB_CDECL GetRFStreamEOF(int32_t) { return kNoStream; }

static void RB_CDECL SetRFStreamEOF(int32_t, int32_t) {}

// A new empty string, whatever is asked for; nil without "REALBuildString".
static HostString RB_CDECL ReadFromRFStream(int32_t, int32_t) { return host::REALBuildString("", 0); }

// -1: nothing written; `data` is not read.
static int32_t RB_CDECL WriteToRFStream(int32_t, HostString, int32_t) { return kNoStream; }

static void RB_CDECL CloseRFStream(int32_t) {}

}  // namespace resource_fork

void RegisterPluginContents() {
  using namespace resource_fork;
  for (auto& method : globalMethods) host::PluginRegisterMethod(&method);
}
