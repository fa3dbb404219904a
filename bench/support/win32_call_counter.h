// Counts the calls a module makes into Windows, through its import table:
// every function it imports from a system DLL goes through a counting thunk,
// and so does every function it finds with GetProcAddress.
//
//   bench::win32_calls::Attach(plugin);          // and the benchmark's own module
//   bench::win32_calls::Tally before = bench::win32_calls::Take();
//   ... one call ...
//   bench::win32_calls::Tally calls = bench::win32_calls::Take() - before;
//   calls.Win32(plugin)   // Win32 calls the plug-in made in that call
//
// Two kinds of import are counted, apart:
// - Win32: DLLs of the Windows folder (kernel32, kernelbase, ntdll, advapi32,
//   user32, gdi32, shell32, ole32, oleaut32, winmm, shlwapi, ...) and the
//   api-ms-win-* / ext-ms-* sets other than the C runtime's.
// - Runtime: the C and C++ runtime (msvcrt, msvcr*, ucrtbase, vcruntime*,
//   api-ms-win-crt-*, libstdc++, libgcc, libwinpthread). Never part of a Win32
//   figure. What the runtime calls inside itself is not counted at all: only
//   the imports of attached modules are patched.
// Imports from any other DLL are left alone.
//
// Counts are per calling module: a benchmark's direct side is its own
// module's calls, the plug-in's side the plug-in DLL's. Calls the counter
// makes for itself (while attaching, taking or resetting, or inside its
// GetProcAddress) are never counted, on any thread. Counting is thread-safe.
//
// Limits: imports bound at load time only (no delay-load table); a function
// found with GetProcAddress is counted under the name it was first found by,
// with the DLL it was asked of. Thunks are never freed: a module may keep a
// pointer it found. Detach a module before unloading it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench::win32_calls {

enum class Kind { kWin32, kRuntime };

// Calls of one imported function by one calling module.
struct Count {
  HMODULE caller = nullptr;
  std::string module;    // the caller's file name, lower case ("shell_plugin.dll")
  std::string dll;       // the imported DLL as the caller names it, lower case ("kernel32.dll")
  std::string function;  // the import's name, or "#ordinal"
  Kind kind = Kind::kWin32;
  uint64_t calls = 0;
};

// Counts at one moment, or the difference of two moments.
struct Tally {
  std::vector<Count> counts;  // those with calls, by caller, DLL and function

  // Calls of `dll`!`function` (case-insensitive names); by `caller` alone
  // when it is given.
  uint64_t Calls(const std::string& dll, const std::string& function, HMODULE caller = nullptr) const;
  uint64_t Total(Kind kind, HMODULE caller = nullptr) const;
  uint64_t Win32(HMODULE caller = nullptr) const { return Total(Kind::kWin32, caller); }
  uint64_t Runtime(HMODULE caller = nullptr) const { return Total(Kind::kRuntime, caller); }
  // One line per count, "module: dll!function N (win32|runtime)", for
  // messages and reports.
  std::string Describe() const;
};

// The calls between two tallies (`after` taken later than `before`).
Tally operator-(const Tally& after, const Tally& before);

// Routes `module`'s imports from Win32 and runtime DLLs through counting
// thunks, and its GetProcAddress through one that hands back counting thunks.
// Attaching a module already attached changes nothing. False, with the
// reason in `error`, when the module is not a loaded image or its import
// table cannot be written.
bool Attach(HMODULE module, std::string* error = nullptr);
// Restores `module`'s import table; its counts so far stay. Thunks it found
// with GetProcAddress go on counting.
void Detach(HMODULE module);

// Every count so far (since the last Reset).
Tally Take();
// Sets every count to zero.
void Reset();

}  // namespace bench::win32_calls
