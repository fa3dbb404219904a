// A sound plug-in written the way most authors write one, without our
// frame: it asks for each service once and keeps the answer, looks one up
// before announcing its version, registers its global methods in a loop,
// and its string property's setter locks the new value and unlocks the old.
// None of that harms a host: `rbhost check` must pass it at every
// strictness (warnings are allowed, failures are not).
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "plugin_abi.h"

namespace {

using BuildString = HostString(RB_CDECL*)(const char*, int32_t);
using StringRef = void(RB_CDECL*)(HostString);
using Register = void(RB_CDECL*)(void*);
using Announce = void(RB_CDECL*)(int32_t);

BuildString g_build;
StringRef g_lock, g_unlock;

int32_t Length(HostString s) {
  if (!s) return 0;
  int32_t length;
  std::memcpy(&length, reinterpret_cast<const char*>(s) + kHostStringLengthOffset, sizeof length);
  return length;
}

int32_t RB_CDECL Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

HostString RB_CDECL Greeting() { return g_build ? g_build("hello", 5) : nullptr; }

int32_t RB_CDECL LengthOf(HostString s) { return Length(s); }

struct Note {
  HostString text;
};

ClassRecord g_noteClass;

Note* DataOf(HostObject self) {
  return reinterpret_cast<Note*>(reinterpret_cast<char*>(self) + g_noteClass.instanceOffset);
}

void RB_CDECL NoteDestroy(HostObject self) {
  if (DataOf(self)->text && g_unlock) g_unlock(DataOf(self)->text);
  DataOf(self)->text = nullptr;
}

HostString RB_CDECL NoteText(HostObject self, int32_t) {
  HostString text = DataOf(self)->text;
  if (!text || !g_lock) return nullptr;
  g_lock(text);
  return text;
}

// A host that cannot lock a string keeps nothing: a string it did not lock
// may be gone when it is read.
void RB_CDECL SetNoteText(HostObject self, int32_t, HostString value) {
  if (!g_lock) return;
  if (value) g_lock(value);
  if (DataOf(self)->text && g_unlock) g_unlock(DataOf(self)->text);
  DataOf(self)->text = value;
}

int32_t RB_CDECL NoteLength(HostObject self) { return Length(DataOf(self)->text); }

MethodRecord g_globals[] = {
    {RB_FUNCTION(Add), nullptr, "Add(a as Integer, b as Integer) as Integer"},
    {RB_FUNCTION(Greeting), nullptr, "Greeting as String"},
    {RB_FUNCTION(LengthOf), nullptr, "LengthOf(s as String) as Integer"},
};

PropertyRecord g_noteProperties[] = {
    {0, "Text", "String", 0, RB_FUNCTION(NoteText), RB_FUNCTION(SetNoteText), 0, 0, 0, 0},
};

MethodRecord g_noteMethods[] = {
    {RB_FUNCTION(NoteLength), nullptr, "Length as Integer"},
};

}  // namespace

extern "C" __declspec(dllexport) void RB_CDECL REALPluginMain(HostResolver resolve) {
  // Asked before the version is announced, and kept.
  g_build = reinterpret_cast<BuildString>(resolve("REALBuildString"));
  g_lock = reinterpret_cast<StringRef>(resolve("REALLockString"));
  g_unlock = reinterpret_cast<StringRef>(resolve("REALUnlockString"));
  if (auto announce = reinterpret_cast<Announce>(resolve("RegisterPluginVersion"))) announce(kPluginInterfaceVersion);
  if (auto registerMethod = reinterpret_cast<Register>(resolve("PluginRegisterMethod"))) {
    for (MethodRecord& m : g_globals) registerMethod(&m);
  }
  g_noteClass = ClassRecord{kRecordVersion, "Note", nullptr, sizeof(Note), 0, nullptr, RB_FUNCTION(NoteDestroy),
                            g_noteProperties, 1, g_noteMethods, 1, nullptr, 0, 0, 0, 0, 0, 0};
  if (auto registerClass = reinterpret_cast<Register>(resolve("PluginRegisterClass"))) registerClass(&g_noteClass);
}
