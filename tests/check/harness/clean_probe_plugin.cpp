// A test plug-in that keeps every rule, for the checker's own tests: under
// every check, at every strictness, it must pass without a finding or a
// warning. Each kind of member is here once: a constructor and destructor,
// methods, a String property through accessors, a direct field, a global
// method and an extension of a host class.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "host_refs.h"
#include "host_services.h"
#include "host_strings.h"
#include "plugin_main.h"
#include "records.h"

struct TallyData {
  int32_t total;
  int32_t adds;  // a direct field: BASIC reads and assigns it without a call
  HostString label;
};

static void RB_CDECL MakeTally(HostObject self);
static void RB_CDECL DestroyTally(HostObject self);
static HostString RB_CDECL Label(HostObject self, int32_t parameter);
static void RB_CDECL SetLabel(HostObject self, int32_t parameter, HostString value);
static void RB_CDECL Add(HostObject self, int32_t n);
static int32_t RB_CDECL Total(HostObject self);
static HostString RB_CDECL Shout(HostString s);
static uint8_t RB_CDECL TallyVisible(HostObject window);

static PropertyRecord tallyProperties[] = {
    RB_ACCESSOR("Label", "String", Label, SetLabel),
    RB_FIELD("Adds", "Integer", TallyData, adds),
};

static MethodRecord tallyMethods[] = {
    RB_METHOD(Add, "Add(n as Integer)"),
    RB_METHOD(Total, "Total as Integer"),
};

static ClassRecord tallyClass =
    RB_CLASS("Tally", nullptr, sizeof(TallyData), MakeTally, DestroyTally, tallyProperties, tallyMethods, nullptr);

static MethodRecord windowMethods[] = {
    RB_METHOD(TallyVisible, "TallyVisible as Boolean"),
};
static ClassRecord windowExtension = RB_EXTENSION("window", windowMethods);

static MethodRecord shoutMethod = RB_METHOD(Shout, "Shout(s as String) as String");

void RegisterPluginContents() {
  host::PluginRegisterClass(&tallyClass);
  host::PluginRegisterClassExtension(&windowExtension);
  host::PluginRegisterMethod(&shoutMethod);
}

static TallyData* DataOf(HostObject self) { return InstanceData<TallyData>(self, tallyClass); }

static void RB_CDECL MakeTally(HostObject self) {
  TallyData* data = DataOf(self);
  data->total = 0;
  data->adds = 0;
  data->label = nullptr;
}

static void RB_CDECL DestroyTally(HostObject self) { frame::ClearField(&DataOf(self)->label); }

// A reference of the caller's own, or nil (also from a host that cannot add
// one: handing out the instance's own would let the caller release it).
static HostString RB_CDECL Label(HostObject self, int32_t) {
  HostString label = DataOf(self)->label;
  if (!label || !host::OffersREALLockString()) return nullptr;
  host::REALLockString(label);
  return label;
}

// Keeps the value with a reference of its own, and gives back the one it
// held; a value it could not take a reference to is not kept.
static void RB_CDECL SetLabel(HostObject self, int32_t, HostString value) {
  if (value && !host::OffersREALLockString()) return;
  if (value) host::REALLockString(value);
  frame::ClearField(&DataOf(self)->label);
  DataOf(self)->label = value;
}

// Wraps as BASIC's Integer does.
static void RB_CDECL Add(HostObject self, int32_t n) {
  TallyData* data = DataOf(self);
  data->total = static_cast<int32_t>(static_cast<uint32_t>(data->total) + static_cast<uint32_t>(n));
  data->adds = static_cast<int32_t>(static_cast<uint32_t>(data->adds) + 1u);
}

static int32_t RB_CDECL Total(HostObject self) { return DataOf(self)->total; }

// The text with its letters in capitals, every other byte (NULs included)
// as it was; nil for nil or "".
static HostString RB_CDECL Shout(HostString s) {
  const int32_t length = frame::StringLength(s);
  if (length <= 0) return nullptr;
  char* text = static_cast<char*>(std::malloc(static_cast<size_t>(length)));
  if (!text) return nullptr;
  std::memcpy(text, frame::StringText(s), static_cast<size_t>(length));
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
  }
  HostString loud = host::REALBuildString(text, length);
  std::free(text);
  return loud;
}

// Is the window on screen? False for a window without a native one.
static uint8_t RB_CDECL TallyVisible(HostObject window) {
  void* handle = host::REALGetWindowHandle(window);
  if (!handle || handle == reinterpret_cast<void*>(static_cast<intptr_t>(-1))) return 0;
  return IsWindowVisible(static_cast<HWND>(handle)) ? 1 : 0;
}
