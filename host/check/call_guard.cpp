#include "call_guard.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace rbcheck {

namespace {

// Plain storage, readable from the watchdog and the crash filter without
// allocating: after a crash the heap may be what is broken.
char g_id[128];
char g_member[512];
char g_arguments[1024];
char g_conditions[512];
char g_line[8192];
volatile LONG g_active = 0;
volatile LONG g_index = -1;
volatile DWORD g_enteredAt = 0;
volatile LONG g_guards = 0;
volatile DWORD g_hangLimitMs = CallGuard::kDefaultHangLimitMs;
volatile LONG g_resultLines = 0;
HANDLE g_watchdog = nullptr;

void Copy(char* to, size_t size, const std::string& from) {
  const size_t n = std::min(from.size(), size - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

// Appends `text` to g_line as a JSON string.
size_t AppendJsonString(size_t at, const char* text) {
  auto put = [&](char c) {
    if (at < sizeof g_line - 8) g_line[at++] = c;
  };
  put('"');
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p == '"' || *p == '\\') {
      put('\\');
      put(static_cast<char>(*p));
    } else if (*p < 0x20 || *p >= 0x7F) {
      static const char hex[] = "0123456789abcdef";
      for (char c : {'\\', 'u', '0', '0', hex[*p >> 4], hex[*p & 15]}) put(c);
    } else {
      put(static_cast<char>(*p));
    }
  }
  put('"');
  return at;
}

size_t AppendRaw(size_t at, const char* text) {
  while (*text && at < sizeof g_line - 8) g_line[at++] = *text++;
  return at;
}

void Say(const char* status, const char* what) {
  if (g_resultLines) {
    char message[256];
    std::snprintf(message, sizeof message, "%s, under %s", what, g_conditions);
    size_t at = AppendRaw(0, "\n");
    at = AppendRaw(at, kResultLinePrefix);
    at = AppendRaw(at, "{\"id\":");
    at = AppendJsonString(at, g_id);
    at = AppendRaw(at, ",\"status\":");
    at = AppendJsonString(at, status);
    at = AppendRaw(at, ",\"member\":");
    at = AppendJsonString(at, g_active ? g_member : "");
    at = AppendRaw(at, ",\"arguments\":");
    at = AppendJsonString(at, g_active ? g_arguments : "");
    char index[32];
    std::snprintf(index, sizeof index, ",\"index\":%ld", g_active ? static_cast<long>(g_index) : -1L);
    at = AppendRaw(at, index);
    at = AppendRaw(at, ",\"message\":");
    at = AppendJsonString(at, message);
    at = AppendRaw(at, "}\n");
    g_line[at] = '\0';
    std::fputs(g_line, stdout);
    std::fflush(stdout);
  } else {
    std::fprintf(stderr, "%s: %s in %s(%s) under %s\n", status, what, g_active ? g_member : "(no call)",
                 g_active ? g_arguments : "", g_conditions);
    std::fflush(stderr);
  }
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* info) {
  char what[96];
  std::snprintf(what, sizeof what, "exception 0x%08lX%s",
                info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0ul,
                g_active ? "" : " outside a plug-in call");
  Say("crashed", what);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

LONG WINAPI FirstChance(EXCEPTION_POINTERS* info) {
  if (!g_active || !info || !info->ExceptionRecord) return EXCEPTION_CONTINUE_SEARCH;
  switch (info->ExceptionRecord->ExceptionCode) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
      return CrashFilter(info);
    default: return EXCEPTION_CONTINUE_SEARCH;
  }
}

PVOID g_firstChance = nullptr;

DWORD WINAPI Watchdog(void*) {
  for (;;) {
    Sleep(100);
    if (g_active && GetTickCount() - g_enteredAt > g_hangLimitMs) {
      char what[96];
      std::snprintf(what, sizeof what, "no answer within %lu ms", static_cast<unsigned long>(g_hangLimitMs));
      Say("hung", what);
      TerminateProcess(GetCurrentProcess(), 4);
    }
  }
}

}  // namespace

void CallGuard::Configure(Report report, const std::string& checkId, unsigned hangLimitMs) {
  g_resultLines = report == Report::ResultLine;
  Copy(g_id, sizeof g_id, checkId);
  g_hangLimitMs = hangLimitMs;
}

void CallGuard::SetHangLimit(unsigned ms) { g_hangLimitMs = ms; }

void CallGuard::CatchHandledFaults(bool on) {
  if (on && !g_firstChance) g_firstChance = AddVectoredExceptionHandler(1, FirstChance);
  if (!on && g_firstChance) {
    RemoveVectoredExceptionHandler(g_firstChance);
    g_firstChance = nullptr;
  }
}

CallGuard::CallGuard() {
  if (InterlockedIncrement(&g_guards) == 1) SetUnhandledExceptionFilter(CrashFilter);
  if (!g_watchdog) g_watchdog = CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);
}

CallGuard::~CallGuard() {
  g_active = 0;
  InterlockedDecrement(&g_guards);
}

void CallGuard::Enter(const std::string& member, const std::string& arguments, const std::string& conditions,
                      int index) {
  g_active = 0;
  g_index = index;
  Copy(g_member, sizeof g_member, member);
  Copy(g_arguments, sizeof g_arguments, arguments);
  Copy(g_conditions, sizeof g_conditions, conditions);
  g_enteredAt = GetTickCount();
  g_active = 1;
}

void CallGuard::Leave() { g_active = 0; }

}  // namespace rbcheck
