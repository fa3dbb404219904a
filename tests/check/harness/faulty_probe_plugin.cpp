// A test plug-in with one fault in each member but Fine and Twice, for the
// checker's own tests: `rbhost check` must name every fault it can see, and
// no other member. Twice's wrong answer shows only to a profile that knows
// what it should answer. The record faults are in faulty_records_plugin.cpp:
// a plug-in whose records fail is never called.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "host_services.h"
#include "plugin_main.h"
#include "records.h"

struct Kept {
  HostString text;
  HostString label;
};

static void RB_CDECL Destroy(HostObject self);
static HostString RB_CDECL Label(HostObject self, int32_t parameter);
static void RB_CDECL SetLabel(HostObject self, int32_t parameter, HostString value);
static void RB_CDECL Keep(HostObject self, HostString text);
static int32_t RB_CDECL Leak(HostObject self);
static HostObject RB_CDECL WrongType(HostObject self);
static int32_t RB_CDECL Fine(HostObject self, int32_t x);
static int32_t RB_CDECL Twice(HostObject self, int32_t x);
static int32_t RB_CDECL Unchecked(HostObject self);
static int32_t RB_CDECL Swap(HostObject self, HostObject block);
static int32_t RB_CDECL HoldHandle(HostObject self);
static int32_t RB_CDECL Grow(HostObject self);
static int32_t RB_CDECL SlowLeak(HostObject self);
static void RB_CDECL Crash(HostObject self);
static void RB_CDECL Hang(HostObject self);
static void RB_CDECL Scribble(HostObject self);
static void RB_CDECL Stall(HostObject self, int32_t x);
static HostString RB_CDECL FaultyName(HostObject self);
static int32_t RB_CDECL FaultyGlobal(int32_t size);
static void RB_CDECL MakeDoubled(HostObject self);
static void RB_CDECL DestroyDoubled(HostObject self);

static PropertyRecord faultyProperties[] = {
    RB_ACCESSOR("Label", "String", Label, SetLabel),
};

static MethodRecord faultyMethods[] = {
    RB_METHOD(Keep, "Keep(text as String)"),
    RB_METHOD(Leak, "Leak as Integer"),
    RB_METHOD(WrongType, "WrongType as Faulty"),
    RB_METHOD(Fine, "Fine(x as Integer) as Integer"),
    RB_METHOD(Twice, "Twice(x as Integer) as Integer"),
    RB_METHOD(Unchecked, "Unchecked as Integer"),
    RB_METHOD(Swap, "Swap(block as MemoryBlock) as Integer"),
    RB_METHOD(HoldHandle, "HoldHandle as Integer"),
    RB_METHOD(Grow, "Grow as Integer"),
    RB_METHOD(SlowLeak, "SlowLeak as Integer"),
    // These three end the process that calls them: the member after them
    // must still be checked.
    RB_METHOD(Crash, "Crash"),
    RB_METHOD(Hang, "Hang"),
    RB_METHOD(Stall, "Stall(x as Integer)"),
    RB_METHOD(Scribble, "Scribble"),  // last: the heap stays damaged
};

static ClassRecord faultyClass =
    RB_CLASS("Faulty", nullptr, sizeof(Kept), nullptr, Destroy, faultyProperties, faultyMethods, nullptr);

static MethodRecord folderItemMethods[] = {
    RB_METHOD(FaultyName, "FaultyName as String"),
};
static ClassRecord folderItemExtension = RB_EXTENSION("folderitem", folderItemMethods);

// Not a fault but a warning: an extension of a host class the checker has
// no object of, so it cannot be called.
static MethodRecord pictureMethods[] = {
    RB_METHOD(Leak, "Unreachable as Integer"),
};
static ClassRecord pictureExtension = RB_EXTENSION("picture", pictureMethods);

static MethodRecord globalMethod = RB_METHOD(FaultyGlobal, "FaultyGlobal(size as Integer) as Integer");

struct Built {
  HostString text;
};

// A class of only a constructor and a destructor: the destructor's fault
// must be blamed on it, not on the constructor whose instance it ends.
static ClassRecord doubledClass =
    RB_CLASS("Doubled", nullptr, sizeof(Built), MakeDoubled, DestroyDoubled, nullptr, nullptr, nullptr);

// Faulty last, so that Scribble is the last member of all.
void RegisterPluginContents() {
  host::PluginRegisterClassExtension(&folderItemExtension);
  host::PluginRegisterClassExtension(&pictureExtension);
  host::PluginRegisterMethod(&globalMethod);
  host::PluginRegisterClass(&doubledClass);
  host::PluginRegisterClass(&faultyClass);
}

static Kept* DataOf(HostObject self) { return InstanceData<Kept>(self, faultyClass); }

static void RB_CDECL Destroy(HostObject self) {
  if (DataOf(self)->text) host::REALUnlockString(DataOf(self)->text);
  if (DataOf(self)->label) host::REALUnlockString(DataOf(self)->label);
}

static HostString RB_CDECL Label(HostObject self, int32_t) {
  HostString label = DataOf(self)->label;
  if (label) host::REALLockString(label);
  return label;
}

// Fault: takes a reference on the new value and never gives back the old one.
static void RB_CDECL SetLabel(HostObject self, int32_t, HostString value) {
  if (value) host::REALLockString(value);
  DataOf(self)->label = value;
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

// Fault: a wrong answer, for negative numbers only.
static int32_t RB_CDECL Twice(HostObject, int32_t x) {
  const uint32_t twice = static_cast<uint32_t>(x) * 2u;
  return static_cast<int32_t>(x < 0 ? twice + 1u : twice);
}

// Fault: calls a service as the resolver answered it, without asking
// whether it answered at all.
static int32_t RB_CDECL Unchecked(HostObject) {
  using Build = HostString(RB_CDECL*)(const char*, int32_t);
  HostString s = reinterpret_cast<Build>(frame::g_resolver("REALBuildString"))("made", 4);
  if (s) host::REALUnlockString(s);
  return 1;
}

// Fault: releases the lent block, a reference it does not hold, and keeps a
// string it made: the number of references held is the same afterwards.
static int32_t RB_CDECL Swap(HostObject, HostObject block) {
  if (!block) return 0;
  host::REALUnlockObject(block);
  return host::REALBuildString("swapped", 7) ? 1 : 0;
}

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

// Fault: a slow call (a quarter of a millisecond of work, so that the
// flatness loop runs it only as often as its time allows) that keeps 64
// bytes each time, never touched after malloc wrote the heap's header beside
// them. Wine's PagefileUsage counts them so (about 72 bytes a call, as many
// as when they are filled), so they are left unfilled.
static int32_t RB_CDECL SlowLeak(HostObject) {
  LARGE_INTEGER frequency, start, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  do {
    QueryPerformanceCounter(&now);
  } while ((now.QuadPart - start.QuadPart) * 4000 < frequency.QuadPart);
  void* block = std::malloc(64);
  g_grown = block;
  return block ? 1 : 0;
}

// Fault: writes where no memory may be written. (Not through a null
// pointer: 32-bit Wine keeps the lowest pages mapped, and the write would
// land.)
// (Its page and Scribble's heap are kept in plain statics, set at first use:
// a local static's guard links in a threads library whose start-up leaves
// handles open after unloading on i686, a fault nobody planted.)
static void* forbidden;

static void RB_CDECL Crash(HostObject) {
  if (!forbidden) forbidden = VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
  *static_cast<volatile int*>(forbidden) = 1;
}

// Fault: never answers.
static void RB_CDECL Hang(HostObject) { Sleep(INFINITE); }

// Fault: never answers, but only when given -1.
static void RB_CDECL Stall(HostObject, int32_t x) {
  if (x == -1) Sleep(INFINITE);
}

// Fault: writes past a heap block into what follows it (a heap of its own,
// so that nothing else trips over the damage).
static HANDLE scribbled;

static void RB_CDECL Scribble(HostObject) {
  if (!scribbled) scribbled = HeapCreate(0, 0, 0);
  HANDLE heap = scribbled;
  if (!heap) return;
  char* block = static_cast<char*>(HeapAlloc(heap, 0, 16));
  HeapAlloc(heap, 0, 16);
  if (block) std::memset(block, 0xA5, 96);
}

// Fault, in an extension: builds a second string and drops it.
static HostString RB_CDECL FaultyName(HostObject) {
  host::REALBuildString("dropped", 7);
  return host::REALBuildString("name", 4);
}

// Fault, in a global method: makes a memory block and drops it.
static int32_t RB_CDECL FaultyGlobal(int32_t size) {
  return host::newMemoryBlock(size > 0 && size < 4096 ? size : 16) ? 1 : 0;
}

static Built* BuiltOf(HostObject self) { return InstanceData<Built>(self, doubledClass); }

static void RB_CDECL MakeDoubled(HostObject self) { BuiltOf(self)->text = host::REALBuildString("doubled", 7); }

// Fault: gives back the one reference it holds twice.
static void RB_CDECL DestroyDoubled(HostObject self) {
  HostString text = BuiltOf(self)->text;
  if (!text) return;
  host::REALUnlockString(text);
  host::REALUnlockString(text);
}
