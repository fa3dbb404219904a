#include "startup_check.h"

#include <windows.h>

// mingw's runner of the C++ static initialisers; it runs them at most once.
extern "C" void __main();

namespace frame {

volatile uint32_t GlobalsMarker;
volatile uint8_t StartupCheckDone;

FrameGlobalsObject::FrameGlobalsObject() {
  GlobalsMarker = kGlobalsConstructed;
  CheckStartup();
  PluginLoadHook();
}

FrameGlobalsObject::~FrameGlobalsObject() { PluginUnloadHook(); }

FrameGlobalsObject FrameGlobals;

void CheckStartup() {
  if (StartupCheckDone) return;
  StartupCheckDone = 1;
  if (GlobalsMarker == kGlobalsConstructed) return;
  OutputDebugStringA("[Quorvin] Error: Globals did not get instantiated as expected.\n");
  __main();
}

}  // namespace frame
