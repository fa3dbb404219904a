// Test-only DLL entry point that skips the C runtime's initialisation, so the
// library's static initialisers have not run when the host calls
// REALPluginMain: the case the start-up check exists for.
#include <windows.h>

extern "C" BOOL WINAPI RawDllEntry(HINSTANCE, DWORD, LPVOID) { return TRUE; }
