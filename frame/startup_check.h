// The start-up check: makes sure the frame's static data was constructed even
// when a host calls REALPluginMain on a library whose static initialisers did
// not run. Linked only into the plug-ins that run it.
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

// Supplied by a plug-in that runs the check.
void PluginLoadHook();
void PluginUnloadHook();
