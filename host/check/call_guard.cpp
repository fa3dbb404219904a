#include "call_guard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace rbcheck {

namespace {

constexpr ULONG_PTR kPoisonWord = static_cast<ULONG_PTR>(0xDDDDDDDDDDDDDDDDull);

// The block calls are kept in: this process's own until a child opens the
// one its parent made.
CallInFlight g_ownCall;
CallInFlight* volatile g_call = &g_ownCall;
HANDLE g_childMapping = nullptr;
volatile LONG g_text = 1;
volatile LONG g_guards = 0;
volatile DWORD g_enteredAt = 0;
volatile DWORD g_hangLimitMs = CallGuard::kDefaultHangLimitMs;
volatile LONG g_catchHandled = 0;
HANDLE g_watchdog = nullptr;
// The thread that calls the plug-in, for a look at its stack.
HANDLE g_caller = nullptr;
volatile LONG g_stackLooks = 0;  // in the call in flight
PVOID g_firstChance = nullptr;

void Copy(char* to, size_t size, const std::string& from) {
  const size_t n = std::min(from.size(), size - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

// Standard error without the C runtime, whose locks or heap may be what the
// plug-in broke, and with as little stack as a stack overflow leaves.
void WriteError(const char* text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

// Run in this process: one line on standard error for a person.
void SayInText(const char* status, const char* what) {
  CallInFlight& c = *g_call;
  WriteError(status);
  WriteError(": ");
  WriteError(what);
  WriteError(" in ");
  WriteError(c.active ? c.member : "(no call)");
  WriteError("(");
  WriteError(c.active ? c.arguments : "");
  WriteError(") under ");
  WriteError(c.conditions);
  WriteError("\n");
}

// Was the fault the stack running out? On i686 Wine raises an access
// violation in the guard region rather than a stack overflow.
bool InStackGuard(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW) return true;
  if (info->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION ||
      info->ExceptionRecord->NumberParameters < 2)
    return false;
  const ULONG_PTR address = info->ExceptionRecord->ExceptionInformation[1];
  MEMORY_BASIC_INFORMATION stack{};
#ifdef _WIN64
  const ULONG_PTR sp = info->ContextRecord->Rsp;
#else
  const ULONG_PTR sp = info->ContextRecord->Esp;
#endif
  if (!VirtualQuery(reinterpret_cast<void*>(sp), &stack, sizeof stack)) return false;
  const ULONG_PTR bottom = reinterpret_cast<ULONG_PTR>(stack.AllocationBase);
  // Within the thread's stack reservation, below where the stack pointer is.
  return address >= bottom && address <= sp + 4096 && sp - bottom < 64 * 1024;
}

[[noreturn]] void EndCrashed(EXCEPTION_POINTERS* info) {
  CallInFlight& c = *g_call;
  const DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0;
  c.exceptionCode = code;
  c.faultAddress = info && info->ExceptionRecord && info->ExceptionRecord->NumberParameters >= 2
                       ? info->ExceptionRecord->ExceptionInformation[1]
                       : 0;
  c.stackOverflow = info && info->ExceptionRecord && info->ContextRecord && InStackGuard(info);
  c.ending = CallInFlight::kCrashed;
  if (g_text) {
    char what[32];
    // Not snprintf: after a stack overflow there is little stack to spare.
    static const char hex[] = "0123456789ABCDEF";
    std::memcpy(what, "exception 0x", 12);
    for (int i = 0; i < 8; ++i) what[12 + i] = hex[(code >> (28 - 4 * i)) & 15];
    what[20] = '\0';
    SayInText("crashed", c.stackOverflow ? "stack overflow" : what);
  }
  TerminateProcess(GetCurrentProcess(), code ? code : 3);
  for (;;) Sleep(INFINITE);
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* info) { EndCrashed(info); }

// First in line: a stack overflow leaves too little stack for the search of
// handlers, and a fault at unload would be swallowed by the loader.
LONG WINAPI FirstChance(EXCEPTION_POINTERS* info) {
  if (!info || !info->ExceptionRecord) return EXCEPTION_CONTINUE_SEARCH;
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  if (code == EXCEPTION_STACK_OVERFLOW && g_guards > 0) EndCrashed(info);
  if (!g_catchHandled || !g_call->active) return EXCEPTION_CONTINUE_SEARCH;
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
      EndCrashed(info);
    default: return EXCEPTION_CONTINUE_SEARCH;
  }
}

// Has the calling thread's stack run out? Where a fault there cannot be
// handled (x86_64 Wine stalls in its dispatcher), the call only seems to
// hang: its stack pointer is then within the last pages reserved for it.
bool StackRanOut() {
  HANDLE thread = g_caller;
  if (!thread || SuspendThread(thread) == static_cast<DWORD>(-1)) return false;
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  const bool read = GetThreadContext(thread, &context);
  ResumeThread(thread);
  if (!read) return false;
#ifdef _WIN64
  const ULONG_PTR sp = context.Rsp;
#else
  const ULONG_PTR sp = context.Esp;
#endif
  MEMORY_BASIC_INFORMATION region{};
  if (!VirtualQuery(reinterpret_cast<void*>(sp), &region, sizeof region)) return false;
  return sp - reinterpret_cast<ULONG_PTR>(region.AllocationBase) <= 64 * 1024;
}

DWORD WINAPI Watchdog(void*) {
  for (;;) {
    Sleep(100);
    CallInFlight& c = *g_call;
    // A call that has run a while has its stack looked at, then every second.
    const DWORD running = GetTickCount() - g_enteredAt;
    if (c.active && running > 300 + 1000u * static_cast<DWORD>(g_stackLooks) && (++g_stackLooks, StackRanOut())) {
      c.exceptionCode = EXCEPTION_STACK_OVERFLOW;
      c.stackOverflow = 1;
      c.ending = CallInFlight::kCrashed;
      if (g_text) SayInText("crashed", "stack overflow");
      TerminateProcess(GetCurrentProcess(), EXCEPTION_STACK_OVERFLOW);
    }
    if (c.active && GetTickCount() - g_enteredAt > g_hangLimitMs) {
      c.ending = CallInFlight::kHung;
      if (g_text) {
        char what[64];
        std::snprintf(what, sizeof what, "no answer within %lu ms", static_cast<unsigned long>(g_hangLimitMs));
        SayInText("hung", what);
      }
      TerminateProcess(GetCurrentProcess(), 4);
    }
  }
}

}  // namespace

std::string ExceptionText(DWORD code) {
  const char* name = nullptr;
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: name = "access violation"; break;
    case EXCEPTION_STACK_OVERFLOW: name = "stack overflow"; break;
    case EXCEPTION_ILLEGAL_INSTRUCTION: name = "illegal instruction"; break;
    case EXCEPTION_PRIV_INSTRUCTION: name = "privileged instruction"; break;
    case EXCEPTION_INT_DIVIDE_BY_ZERO: name = "integer division by zero"; break;
    case EXCEPTION_INT_OVERFLOW: name = "integer overflow"; break;
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: name = "floating-point division by zero"; break;
    case EXCEPTION_FLT_INVALID_OPERATION: name = "invalid floating-point operation"; break;
    case EXCEPTION_FLT_OVERFLOW: name = "floating-point overflow"; break;
    case EXCEPTION_FLT_UNDERFLOW: name = "floating-point underflow"; break;
    case EXCEPTION_FLT_INEXACT_RESULT: name = "inexact floating-point result"; break;
    case EXCEPTION_FLT_DENORMAL_OPERAND: name = "denormal floating-point operand"; break;
    case EXCEPTION_FLT_STACK_CHECK: name = "x87 stack fault"; break;
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: name = "array bounds exceeded"; break;
    case EXCEPTION_IN_PAGE_ERROR: name = "in-page error"; break;
    case EXCEPTION_BREAKPOINT: name = "breakpoint"; break;
    case EXCEPTION_DATATYPE_MISALIGNMENT: name = "misaligned data"; break;
    case EXCEPTION_INVALID_HANDLE: name = "invalid handle"; break;
    case 0xC0000409: name = "stack buffer overrun (fail-fast)"; break;
    case 0xC0000374: name = "heap corruption"; break;
    case 0xE06D7363: name = "C++ exception (Visual C++)"; break;
    case 0x20474343: name = "C++ exception (GCC)"; break;
    default: break;
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
  return name ? std::string(name) + " (exception " + hex + ")" : std::string("exception ") + hex;
}

std::string ExitText(DWORD exitCode) {
  // NTSTATUS codes of faults: the process ended by an exception no filter saw.
  if (exitCode >= 0xC0000000u || exitCode == 0xE06D7363 || exitCode == 0x20474343) return ExceptionText(exitCode);
  // The C runtime's abort() ends with 3; so does a C++ exception that no
  // handler caught, through std::terminate.
  if (exitCode == 3) return "abort (exit code 3): a C++ exception escaped, or abort() was called";
  return "the process was ended (ExitProcess or exit with code " + std::to_string(exitCode) + ")";
}

std::string EndingText(const CallInFlight& call, DWORD exitCode, unsigned hangLimitMs) {
  if (call.ending == CallInFlight::kHung) return "no answer within " + std::to_string(hangLimitMs) + " ms";
  if (call.ending == CallInFlight::kCrashed) {
    std::string text = call.stackOverflow ? "stack overflow" : ExceptionText(call.exceptionCode);
    if (call.exceptionCode == EXCEPTION_ACCESS_VIOLATION && !call.stackOverflow) {
      char at[32];
      std::snprintf(at, sizeof at, " at 0x%p", reinterpret_cast<void*>(call.faultAddress));
      text += at;
      // The host fills what it frees with 0xDD: a pointer read from a freed
      // string or object is made of them.
      if ((call.faultAddress & ~static_cast<ULONG_PTR>(0xFF)) == (kPoisonWord & ~static_cast<ULONG_PTR>(0xFF)))
        text += ", an address read from memory the host had freed: a string or object used after its last "
                "reference was given back";
    }
    return text;
  }
  return ExitText(exitCode);
}

InFlightBlock::InFlightBlock() {
  static volatile LONG serial = 0;
  char name[96];
  std::snprintf(name, sizeof name, "Local\\rbcheck-call-%lu-%ld", GetCurrentProcessId(),
                static_cast<long>(InterlockedIncrement(&serial)));
  name_ = name;
  mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(CallInFlight), name);
  if (mapping_)
    view_ = static_cast<CallInFlight*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(CallInFlight)));
  if (view_) {
    std::memset(view_, 0, sizeof *view_);
    view_->index = -1;
  }
}

InFlightBlock::~InFlightBlock() {
  if (view_) UnmapViewOfFile(view_);
  if (mapping_) CloseHandle(mapping_);
}

void CallGuard::ConfigureText(const std::string& checkId, unsigned hangLimitMs) {
  g_text = 1;
  Copy(g_call->id, sizeof g_call->id, checkId);
  g_hangLimitMs = hangLimitMs;
}

bool CallGuard::ConfigureChild(const std::string& checkId, unsigned hangLimitMs, const std::string& blockName) {
  g_text = 0;
  g_hangLimitMs = hangLimitMs;
  g_childMapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, blockName.c_str());
  void* view = g_childMapping ? MapViewOfFile(g_childMapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(CallInFlight)) : nullptr;
  if (view) g_call = static_cast<CallInFlight*>(view);
  Copy(g_call->id, sizeof g_call->id, checkId);
  return view != nullptr;
}

void CallGuard::SetHangLimit(unsigned ms) { g_hangLimitMs = ms; }

void CallGuard::CatchHandledFaults(bool on) { g_catchHandled = on; }

CallGuard::CallGuard() {
  if (InterlockedIncrement(&g_guards) == 1) SetUnhandledExceptionFilter(CrashFilter);
  if (!g_firstChance) g_firstChance = AddVectoredExceptionHandler(1, FirstChance);
  if (!g_watchdog) g_watchdog = CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);
  // Kept for the process's life, made before any handle is counted.
  if (!g_caller)
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &g_caller, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
}

CallGuard::~CallGuard() {
  g_call->active = 0;
  InterlockedDecrement(&g_guards);
}

void CallGuard::Enter(const std::string& member, const std::string& arguments, const std::string& conditions,
                      int index) {
  CallInFlight& c = *g_call;
  c.active = 0;
  c.index = index;
  Copy(c.member, sizeof c.member, member);
  Copy(c.arguments, sizeof c.arguments, arguments);
  Copy(c.conditions, sizeof c.conditions, conditions);
  g_enteredAt = GetTickCount();
  g_stackLooks = 0;
  c.active = 1;
}

void CallGuard::Leave() { g_call->active = 0; }

}  // namespace rbcheck
