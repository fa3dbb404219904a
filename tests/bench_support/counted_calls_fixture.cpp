// Exports that make a known set of calls, for the Win32 call counter's test.
#include <windows.h>

#include <cstdlib>

namespace {
using MulDivFunction = int(WINAPI*)(int, int, int);
}

extern "C" {

// Seven Win32 calls: GetTickCount twice, GetCurrentProcessId,
// GetModuleHandleW, GetProcAddress, MulDiv through what it found (stdcall,
// three arguments) and user32's wsprintfA (cdecl, variadic); and one call of
// the C runtime, atoi. Returns value * 3 / 2, read back from its text, so
// that arguments and results are seen to pass the thunks; negative when a
// call failed.
__declspec(dllexport) int CountedWork(int value) {
  DWORD first = GetTickCount();
  if (GetCurrentProcessId() == 0) return -1;
  auto mulDiv = reinterpret_cast<MulDivFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "MulDiv")));
  if (!mulDiv) return -2;
  char text[32];
  wsprintfA(text, "%d", mulDiv(value, 3, 2));
  int result = std::atoi(text);
  DWORD second = GetTickCount();
  return second - first < 3600 * 1000 ? result : -3;
}

// GetModuleHandleA and GetProcAddress once each: `name` of `dll` as this
// DLL is handed it. The error GetProcAddress left goes to `error`.
__declspec(dllexport) void* Find(const char* dll, const char* name, DWORD* error) {
  SetLastError(0xdeadbeef);
  void* found = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(dll), name));
  *error = GetLastError();
  return found;
}
}
