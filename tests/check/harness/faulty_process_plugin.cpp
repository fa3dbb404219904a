// A test plug-in whose members each leave one thing changed in the process
// they share with the host, for the process check's own tests: each must be
// named with what it changed, and Fine and Tidy, which change things only
// for the length of their call, never. Poke changes a lent string's bytes,
// which every check that calls members sees; LeakBrush's GDI objects pile
// up, which the flatness check sees.
#include <windows.h>
#include <objbase.h>

#include <clocale>

#include "host_services.h"
#include "host_strings.h"
#include "plugin_main.h"
#include "records.h"

static int32_t RB_CDECL Fine(int32_t x);
static int32_t RB_CDECL Tidy();
static int32_t RB_CDECL ChangeFolder();
static int32_t RB_CDECL SetPath();
static int32_t RB_CDECL LowerPrecision();
static int32_t RB_CDECL RoundSse();
static int32_t RB_CDECL QuietErrors();
static int32_t RB_CDECL QuietThreadErrors();
static int32_t RB_CDECL TakeCrashes();
static int32_t RB_CDECL EndCom();
static int32_t RB_CDECL German();
static int32_t RB_CDECL GermanThread();
static int32_t RB_CDECL SwapOutput();
static int32_t RB_CDECL CloseInput();
static int32_t RB_CDECL StartWorker();
static int32_t RB_CDECL Poke(HostString s);
static int32_t RB_CDECL LeakBrush();
static int32_t RB_CDECL LeakWindow();

static MethodRecord methods[] = {
    RB_METHOD(Fine, "Fine(x as Integer) as Integer"),
    RB_METHOD(Tidy, "Tidy as Integer"),
    RB_METHOD(ChangeFolder, "ChangeFolder as Integer"),
    RB_METHOD(SetPath, "SetPath as Integer"),
    RB_METHOD(LowerPrecision, "LowerPrecision as Integer"),
    RB_METHOD(RoundSse, "RoundSse as Integer"),
    RB_METHOD(QuietErrors, "QuietErrors as Integer"),
    RB_METHOD(QuietThreadErrors, "QuietThreadErrors as Integer"),
    RB_METHOD(TakeCrashes, "TakeCrashes as Integer"),
    RB_METHOD(EndCom, "EndCom as Integer"),
    RB_METHOD(German, "German as Integer"),
    RB_METHOD(GermanThread, "GermanThread as Integer"),
    RB_METHOD(SwapOutput, "SwapOutput as Integer"),
    RB_METHOD(CloseInput, "CloseInput as Integer"),
    RB_METHOD(StartWorker, "StartWorker as Integer"),
    RB_METHOD(Poke, "Poke(s as String) as Integer"),
    RB_METHOD(LeakBrush, "LeakBrush as Integer"),
    RB_METHOD(LeakWindow, "LeakWindow as Integer"),
};

void RegisterPluginContents() {
  for (MethodRecord& m : methods) host::PluginRegisterMethod(&m);
}

static unsigned short X87() {
  unsigned short word;
  __asm__ __volatile__("fnstcw %0" : "=m"(word));
  return word;
}
static void SetX87(unsigned short word) { __asm__ __volatile__("fldcw %0" : : "m"(word)); }
static unsigned Mxcsr() {
  unsigned value;
  __asm__ __volatile__("stmxcsr %0" : "=m"(value));
  return value;
}
static void SetMxcsr(unsigned value) { __asm__ __volatile__("ldmxcsr %0" : : "m"(value)); }

static DWORD WINAPI Ends(void*) { return 0; }
static DWORD WINAPI Waits(void*) {
  Sleep(INFINITE);
  return 0;
}

static int32_t RB_CDECL Fine(int32_t x) { return x; }

// Not a fault: whatever it changes it puts back before it returns, and the
// thread it starts has ended.
static int32_t RB_CDECL Tidy() {
  char folder[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, folder);
  SetCurrentDirectoryA("C:\\");
  SetCurrentDirectoryA(folder);
  const unsigned short word = X87();
  SetX87(static_cast<unsigned short>(word & ~0x300u));
  SetX87(word);
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (SUCCEEDED(com)) CoUninitialize();
  const UINT mode = SetErrorMode(SEM_NOGPFAULTERRORBOX);
  SetErrorMode(mode);
  HANDLE thread = CreateThread(nullptr, 0, Ends, nullptr, 0, nullptr);
  if (thread) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  return 1;
}

// Fault: the host's current folder moved.
static int32_t RB_CDECL ChangeFolder() { return SetCurrentDirectoryA("C:\\") ? 1 : 0; }

// Fault: the host's environment, which its child processes inherit.
static int32_t RB_CDECL SetPath() { return SetEnvironmentVariableA("PATH", "C:\\nowhere") ? 1 : 0; }

// Fault: x87 arithmetic at 24-bit precision from now on.
static int32_t RB_CDECL LowerPrecision() {
  SetX87(static_cast<unsigned short>(X87() & ~0x300u));
  return 1;
}

// Fault: SSE arithmetic rounds toward zero from now on.
static int32_t RB_CDECL RoundSse() {
  SetMxcsr(Mxcsr() | 0x6000u);
  return 1;
}

static int32_t RB_CDECL QuietErrors() {
  SetErrorMode(SetErrorMode(0) | SEM_NOGPFAULTERRORBOX | SEM_NOALIGNMENTFAULTEXCEPT);
  return 1;
}

static int32_t RB_CDECL QuietThreadErrors() {
  using SetMode = BOOL(WINAPI*)(DWORD, DWORD*);
  const auto set = reinterpret_cast<SetMode>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetThreadErrorMode")));
  DWORD old = 0;
  return set && set(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX | SEM_NOGPFAULTERRORBOX, &old) ? 1 : 0;
}

static LONG WINAPI Swallow(EXCEPTION_POINTERS*) { return EXCEPTION_EXECUTE_HANDLER; }

// Fault: the host's last word on crashes taken over, and never given back.
static int32_t RB_CDECL TakeCrashes() {
  SetUnhandledExceptionFilter(Swallow);
  return 1;
}

// Fault: ends COM on the host's thread, which the host initialised.
static int32_t RB_CDECL EndCom() {
  CoUninitialize();
  return 1;
}

// Fault: the C runtime, shared with the host, now writes "1,5".
static int32_t RB_CDECL German() { return std::setlocale(LC_ALL, "German") ? 1 : 0; }

static int32_t RB_CDECL GermanThread() { return SetThreadLocale(MAKELCID(0x0407, SORT_DEFAULT)) ? 1 : 0; }

// Fault: the host's standard output pointed elsewhere (at its own standard
// error: nothing new is opened, so nothing leaks).
static int32_t RB_CDECL SwapOutput() { return SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE)) ? 1 : 0; }

// Fault: closes a handle the host owns.
static int32_t RB_CDECL CloseInput() {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  return input && input != INVALID_HANDLE_VALUE && CloseHandle(input) ? 1 : 0;
}

// Fault: a worker started at the first call that never ends, not even when
// the library goes.
static bool workerStarted;

static int32_t RB_CDECL StartWorker() {
  if (workerStarted) return 1;
  HANDLE thread = CreateThread(nullptr, 0, Waits, nullptr, 0, nullptr);
  if (!thread) return 0;
  CloseHandle(thread);
  workerStarted = true;
  return 1;
}

// Fault: writes into a string the host lent it.
static int32_t RB_CDECL Poke(HostString s) {
  if (frame::StringLength(s) <= 0) return 0;
  char* text = const_cast<char*>(frame::StringText(s));
  text[0] = static_cast<char>(text[0] ^ 0x20);
  return 1;
}

// Fault: a brush never deleted.
static int32_t RB_CDECL LeakBrush() { return CreateSolidBrush(RGB(1, 2, 3)) ? 1 : 0; }

// Fault: a window never destroyed (message-only, so nothing shows).
static int32_t RB_CDECL LeakWindow() {
  return CreateWindowExA(0, "STATIC", "leaked", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr) ? 1 : 0;
}
