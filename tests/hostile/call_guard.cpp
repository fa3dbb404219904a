/*
 * Names the plug-in call running when the process crashes or hangs, then ends the process: exit
 * code 3 for a crash, 4 for a hang. Enter copies the name into a fixed buffer and stamps the start
 * time; Leave or the destructor clears the active flag. The first guard installs the crash filter
 * and starts a watchdog that polls every 250 ms. Both read only the globals, so they print without
 * allocating.
 */
#include "call_guard.h"

#include <windows.h>

#include <cstdio>
#include <algorithm>
#include <cstring>

namespace hostile {

namespace {

// Plain storage, readable from the watchdog and the crash filter without
// allocating.
char g_what[1024];
volatile LONG g_active = 0;
volatile DWORD g_enteredAt = 0;
volatile LONG g_guards = 0;
volatile DWORD g_hangLimitMs = CallGuard::kHangLimitMs;
HANDLE g_watchdog = nullptr;

void Say(const char* prefix) {
  std::fprintf(stderr, "%s%s\n", prefix, g_what);
  std::fflush(stderr);
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* info) {
  char prefix[96];
  std::snprintf(prefix, sizeof prefix, "CRASH (exception 0x%08lX) in ",
                info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0ul);
  Say(g_active ? prefix : "CRASH outside a plug-in call, last call: ");
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

DWORD WINAPI Watchdog(void*) {
  for (;;) {
    Sleep(250);
    // Unsigned subtraction survives the tick counter's wrap: entered at 4294967000 and now at 500
    // gives an elapsed time of 796.
    if (g_active && GetTickCount() - g_enteredAt > g_hangLimitMs) {
      Say("HANG (no answer within the limit) in ");
      TerminateProcess(GetCurrentProcess(), 4);
    }
  }
}

}  // namespace

CallGuard::CallGuard() {
  if (InterlockedIncrement(&g_guards) == 1) SetUnhandledExceptionFilter(CrashFilter);
  if (!g_watchdog) g_watchdog = CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);
}

CallGuard::~CallGuard() {
  g_active = 0;
  InterlockedDecrement(&g_guards);
}

void CallGuard::SetHangLimit(unsigned ms) { g_hangLimitMs = ms; }

void CallGuard::Enter(const std::string& what) {
  // Longer names are cut to 1023 characters, which keeps room for the terminator.
  size_t n = std::min(what.size(), sizeof g_what - 1);
  std::memcpy(g_what, what.data(), n);
  g_what[n] = '\0';
  g_enteredAt = GetTickCount();
  g_active = 1;
}

void CallGuard::Leave() { g_active = 0; }

std::string CallGuard::Current() const { return g_what; }

}  // namespace hostile
