// A test plug-in without a fault in any member, whose one fault is a static
// object that crashes as the library unloads: only the unload check may see
// it, since the checker ends its other processes without unloading.
#include <windows.h>

#include "host_services.h"
#include "plugin_main.h"
#include "records.h"

static int32_t RB_CDECL Steady(int32_t n);

static MethodRecord steadyMethod = RB_METHOD(Steady, "Steady(n as Integer) as Integer");

void RegisterPluginContents() { host::PluginRegisterMethod(&steadyMethod); }

static int32_t RB_CDECL Steady(int32_t n) { return n; }

// Fault: its destructor, run by the C runtime as the library unloads, writes
// where no memory may be written.
struct CrashesAtUnload {
  ~CrashesAtUnload() {
    void* forbidden = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    *static_cast<volatile int*>(forbidden) = 1;
  }
};
static CrashesAtUnload crashesAtUnload;
