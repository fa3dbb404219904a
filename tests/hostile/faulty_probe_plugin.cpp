// A test plug-in with one fault in each member but Fine, for the harness's
// own test: the sweep and the resource snapshots must name every fault.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "host_services.h"
#include "plugin_main.h"

struct Kept {
  HostString text;
};

static void RB_CDECL Destroy(HostObject self);
static void RB_CDECL Keep(HostObject self, HostString text);
static int32_t RB_CDECL Leak(HostObject self);
static HostObject RB_CDECL WrongType(HostObject self);
static int32_t RB_CDECL Fine(HostObject self, int32_t x);
static int32_t RB_CDECL HoldHandle(HostObject self);
static int32_t RB_CDECL Grow(HostObject self);
static void RB_CDECL Scribble(HostObject self);

static MethodRecord faultyMethods[] = {
    {RB_FUNCTION(Keep), nullptr, "Keep(text as String)"},
    {RB_FUNCTION(Leak), nullptr, "Leak as Integer"},
    {RB_FUNCTION(WrongType), nullptr, "WrongType as Faulty"},
    {RB_FUNCTION(Fine), nullptr, "Fine(x as Integer) as Integer"},
    {RB_FUNCTION(HoldHandle), nullptr, "HoldHandle as Integer"},
    {RB_FUNCTION(Grow), nullptr, "Grow as Integer"},
    {RB_FUNCTION(Scribble), nullptr, "Scribble"},  // last: the heap stays damaged
};

static ClassRecord faultyClass = {
    kRecordVersion, "Faulty", nullptr, sizeof(Kept), 0, nullptr, RB_FUNCTION(Destroy), nullptr, 0,
    faultyMethods, sizeof faultyMethods / sizeof faultyMethods[0], nullptr, 0, 0, 0, 0, 0, 0};

void RegisterPluginContents() { host::PluginRegisterClass(&faultyClass); }

static Kept* DataOf(HostObject self) { return InstanceData<Kept>(self, faultyClass); }

static void RB_CDECL Destroy(HostObject self) {
  if (DataOf(self)->text) host::REALUnlockString(DataOf(self)->text);
}

// Fault: keeps a lent argument without adding a reference.
static void RB_CDECL Keep(HostObject self, HostString text) {
  if (DataOf(self)->text) host::REALUnlockString(DataOf(self)->text);
  DataOf(self)->text = text;
}

// Fault: builds a string and drops it.
static int32_t RB_CDECL Leak(HostObject) { return host::REALBuildString("lost", 4) ? 1 : 0; }

// Fault: answers a folder item where a Faulty is declared.
static HostObject RB_CDECL WrongType(HostObject) { return host::FolderItemFromPath("C:\\"); }

static int32_t RB_CDECL Fine(HostObject, int32_t x) { return x; }

// Fault: a handle never closed.
static int32_t RB_CDECL HoldHandle(HostObject) { return CreateEventA(nullptr, TRUE, FALSE, nullptr) ? 1 : 0; }

// Fault: memory never freed.
void* volatile g_grown;  // so that the compiler cannot drop the allocation

static int32_t RB_CDECL Grow(HostObject) {
  void* block = std::malloc(64 * 1024);
  if (block) std::memset(block, 1, 64 * 1024);
  g_grown = block;
  return block ? 1 : 0;
}

// Fault: writes past a heap block into what follows it (a heap of its own,
// so that nothing else trips over the damage).
static void RB_CDECL Scribble(HostObject) {
  static HANDLE heap = HeapCreate(0, 0, 0);
  if (!heap) return;
  char* block = static_cast<char*>(HeapAlloc(heap, 0, 16));
  HeapAlloc(heap, 0, 16);
  if (block) std::memset(block, 0xA5, 96);
}
