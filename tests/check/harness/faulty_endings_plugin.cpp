// A test plug-in whose faults end the checking process or show only where
// they happen: each member but Fine ends the process its own way, damages
// memory beside its instance data, or mishandles a property's reference.
// `rbhost check` must name each such member, and no other, and go on
// learning from the rest.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "host_services.h"
#include "host_strings.h"
#include "plugin_main.h"
#include "records.h"

struct EndingsData {
  int32_t calls;
};

struct HeldData {
  HostString text;
};

static int32_t RB_CDECL Fine(HostObject self, int32_t x);
static void RB_CDECL Exits(HostObject self);
static void RB_CDECL Aborts(HostObject self);
static int32_t RB_CDECL Overflows(HostObject self, int32_t depth);
static void RB_CDECL PastEnd(HostObject self);
static int32_t RB_CDECL Divides(HostObject self, int32_t by);
static void RB_CDECL Traps(HostObject self);
static int32_t __stdcall WrongConvention(HostObject self, int32_t x);
static int32_t RB_CDECL ReadsReleased(HostObject self);
static HostString RB_CDECL CopiesReleased(HostObject self);
static void RB_CDECL DestroyHeld(HostObject self);
static HostString RB_CDECL HeldText(HostObject self, int32_t);
static void RB_CDECL SetHeldText(HostObject self, int32_t, HostString value);
static HostString RB_CDECL LentText(HostObject self, int32_t);
static void RB_CDECL SetLentText(HostObject self, int32_t, HostString value);
static void RB_CDECL DestroyLender(HostObject self);

static MethodRecord endingsMethods[] = {
    RB_METHOD(Fine, "Fine(x as Integer) as Integer"),
    RB_METHOD(Exits, "Exits"),
    RB_METHOD(Aborts, "Aborts"),
    RB_METHOD(Overflows, "Overflows(depth as Integer) as Integer"),
    RB_METHOD(PastEnd, "PastEnd"),
    RB_METHOD(Divides, "Divides(by as Integer) as Integer"),
    RB_METHOD(Traps, "Traps"),
    RB_METHOD(WrongConvention, "WrongConvention(x as Integer) as Integer"),
    RB_METHOD(ReadsReleased, "ReadsReleased as Integer"),
    RB_METHOD(CopiesReleased, "CopiesReleased as String"),
};
static ClassRecord endingsClass =
    RB_CLASS("Endings", nullptr, sizeof(EndingsData), nullptr, nullptr, nullptr, endingsMethods, nullptr);

// Fault: the destructor gives back the reference its sound setter took,
// twice. Only an instance whose property was set shows it.
static PropertyRecord heldProperties[] = {
    RB_ACCESSOR("Text", "String", HeldText, SetHeldText),
};
static ClassRecord heldClass =
    RB_CLASS("Held", nullptr, sizeof(HeldData), nullptr, DestroyHeld, heldProperties, nullptr, nullptr);

// Fault: the getter hands out the string it keeps without a reference of
// the caller's own. A fresh instance's property is empty: only one whose
// property was set shows it.
static PropertyRecord lenderProperties[] = {
    RB_ACCESSOR("Name", "String", LentText, SetLentText),
};
static ClassRecord lenderClass =
    RB_CLASS("Lender", nullptr, sizeof(HeldData), nullptr, DestroyLender, lenderProperties, nullptr, nullptr);

void RegisterPluginContents() {
  host::PluginRegisterClass(&endingsClass);
  host::PluginRegisterClass(&heldClass);
  host::PluginRegisterClass(&lenderClass);
}

static int32_t RB_CDECL Fine(HostObject, int32_t x) { return x; }

// Fault: ends the host's process.
static void RB_CDECL Exits(HostObject) { ExitProcess(7); }

// Fault: what a C++ exception that escapes a plug-in ends in.
static void RB_CDECL Aborts(HostObject) { std::abort(); }

// Fault: recursion that never reaches its end for the arguments a host
// passes (the limit is far beyond any stack).
static int32_t RB_CDECL Overflows(HostObject self, int32_t depth) {
  volatile char frame[256];
  frame[0] = static_cast<char>(depth);
  if (depth == INT32_MIN) return 0;
  return Overflows(self, depth == INT32_MAX ? 0 : depth + 1) + frame[0];
}

// Fault: writes 8 bytes past its instance data, into the host's heap.
static void RB_CDECL PastEnd(HostObject self) {
  char* data = reinterpret_cast<char*>(InstanceData<EndingsData>(self, endingsClass));
  std::memset(data + sizeof(EndingsData), 0x5A, 8);
}

// Fault: an integer division the host's ordinary arguments (0) make fail.
static int32_t RB_CDECL Divides(HostObject, int32_t by) {
  volatile int32_t hundred = 100;
  return hundred / by;
}

// Fault: an instruction the processor refuses.
static void RB_CDECL Traps(HostObject) { __builtin_trap(); }

// Fault on i686: removes its own 8 bytes of arguments, as stdcall does,
// where a host calls cdecl and removes them again. (x86_64 has one
// convention: there it is sound.)
static int32_t __stdcall WrongConvention(HostObject, int32_t x) { return x; }

// Fault: reads a string after giving back its only reference.
static int32_t RB_CDECL ReadsReleased(HostObject) {
  HostString s = host::REALBuildString("gone", 4);
  if (!s) return 0;
  host::REALUnlockString(s);
  return frame::StringText(s)[0];
}

// Fault: keeps a string's text, gives the string back, then copies the text.
static HostString RB_CDECL CopiesReleased(HostObject) {
  HostString s = host::REALBuildString("a sentence that is gone", 23);
  if (!s) return nullptr;
  const char* text = frame::StringText(s);
  host::REALUnlockString(s);
  return host::REALBuildString(text, 23);
}

static void RB_CDECL DestroyHeld(HostObject self) {
  HostString text = InstanceData<HeldData>(self, heldClass)->text;
  if (!text) return;
  host::REALUnlockString(text);
  host::REALUnlockString(text);
}

static HostString RB_CDECL HeldText(HostObject self, int32_t) {
  HostString text = InstanceData<HeldData>(self, heldClass)->text;
  if (text) host::REALLockString(text);
  return text;
}

// Sound: a reference of its own on the new value, the old one given back.
static void Keep(HeldData* data, HostString value) {
  if (value) host::REALLockString(value);
  if (data->text) host::REALUnlockString(data->text);
  data->text = value;
}

static void RB_CDECL SetHeldText(HostObject self, int32_t, HostString value) {
  Keep(InstanceData<HeldData>(self, heldClass), value);
}

static HostString RB_CDECL LentText(HostObject self, int32_t) { return InstanceData<HeldData>(self, lenderClass)->text; }

static void RB_CDECL SetLentText(HostObject self, int32_t, HostString value) {
  Keep(InstanceData<HeldData>(self, lenderClass), value);
}

// Sound: the reference its setter took, given back.
static void RB_CDECL DestroyLender(HostObject self) {
  HeldData* data = InstanceData<HeldData>(self, lenderClass);
  if (data->text) host::REALUnlockString(data->text);
  data->text = nullptr;
}
