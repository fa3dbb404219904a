// The start-up check: makes sure the frame's static data was constructed even
// when a host calls REALPluginMain on a library whose static initialisers did
// not run. A plug-in runs it by linking the frame's start-up variant, whose
// REALPluginMain calls CheckStartup before RegisterPluginContents.
#pragma once

#include <cstdint>

namespace frame {

constexpr uint32_t kGlobalsConstructed = 0x3C6F6B3E;

extern volatile uint32_t GlobalsMarker;
extern volatile uint8_t StartupCheckDone;

// Constructed among the static initialisers: marks the globals as built, runs
// the check, calls the load hook. Its destruction calls the unload hook.
struct FrameGlobalsObject {
  FrameGlobalsObject();
  ~FrameGlobalsObject();
};

// First call only: if the globals were not built, says so on the debugger
// output and runs the static initialisers itself.
void CheckStartup();

}  // namespace frame

// Run when FrameGlobals is built and destroyed. Empty unless the plug-in
// defines both.
void PluginLoadHook();
void PluginUnloadHook();
