// The load and unload hooks of a plug-in that defines none. A plug-in that
// defines its own defines both; this file is then never linked in.
#include "startup_check.h"

void PluginLoadHook() {}
void PluginUnloadHook() {}
