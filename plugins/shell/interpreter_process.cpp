#include "interpreter_process.h"

#include <cstring>
#include <cwchar>

#include "text_builders.h"
#include "wide_text.h"

namespace shell {
namespace {

// Job functions are looked up at run time: systems of the non-NT family
// have none, and a static import would keep the library from loading there.
struct JobFunctions {
  using CreateJobObjectFn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPCSTR);
  using AssignProcessFn = BOOL(WINAPI*)(HANDLE, HANDLE);
  using TerminateJobFn = BOOL(WINAPI*)(HANDLE, UINT);
  using QueryJobFn = BOOL(WINAPI*)(HANDLE, JOBOBJECTINFOCLASS, LPVOID, DWORD, LPDWORD);
  CreateJobObjectFn create = nullptr;
  AssignProcessFn assign = nullptr;
  TerminateJobFn terminate = nullptr;
  QueryJobFn query = nullptr;

  JobFunctions() {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr) return;
    create = reinterpret_cast<CreateJobObjectFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "CreateJobObjectA")));
    assign = reinterpret_cast<AssignProcessFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "AssignProcessToJobObject")));
    terminate = reinterpret_cast<TerminateJobFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "TerminateJobObject")));
    query = reinterpret_cast<QueryJobFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "QueryInformationJobObject")));
  }
  bool available() const { return create && assign && terminate && query; }
};

// How long a stopped command may take to be gone, so that its files are
// closed before the capture file is deleted.
constexpr DWORD kStopGraceMs = 2000;

frame::ScratchBuffer<char> Concatenate(std::initializer_list<const char*> parts) {
  size_t length = 1;
  for (const char* p : parts) length += std::strlen(p);
  frame::ScratchBuffer<char> text(length);
  if (!text) return text;
  char* end = text.get();
  *end = '\0';
  for (const char* p : parts) end = frame::AppendText(end, p);
  return text;
}

bool BeginsWithQuote(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  return *text == '"';
}

// The blank before ">" keeps a trailing digit of the command from being read
// as a handle number ("echo 2> file"). The capture path is quoted for folders
// with blanks; a command that itself begins with a quote gets one more pair
// around everything, because cmd.exe then strips the first and the last
// quote of the line. Made in UTF-16 at once: only the command is converted,
// into room of one unit per byte, which is always enough.
WideText NtCommandLine(const char* commandText, const wchar_t* capturePath) {
  const bool quoted = BeginsWithQuote(commandText);
  const wchar_t* head = quoted ? L"cmd.exe /A /C \"" : L"cmd.exe /A /C ";
  const wchar_t* middle = L" > \"";
  const wchar_t* tail = quoted ? L"\"\"" : L"\"";
  const size_t commandBytes = std::strlen(commandText);
  if (commandBytes > 0x7FFFFFFEu) return WideText();
  WideText line(std::wcslen(head) + commandBytes + std::wcslen(middle) + std::wcslen(capturePath) +
                std::wcslen(tail) + 1);
  if (!line) return line;
  wchar_t* end = frame::AppendText(line.get(), head);
  if (commandBytes > 0) {
    const int units = MultiByteToWideChar(CP_ACP, 0, commandText, static_cast<int>(commandBytes), end,
                                          static_cast<int>(commandBytes));
    if (units == 0) return WideText();
    end += units;
  }
  end = frame::AppendText(end, middle);
  end = frame::AppendText(end, capturePath);
  frame::AppendText(end, tail);
  return line;
}

// The interpreter by its full path, so that no cmd.exe planted in the
// program's or the current folder runs instead.
bool SystemCmdPath(wchar_t (&path)[MAX_PATH + 16]) {
  const UINT length = GetSystemDirectoryW(path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  std::wcscpy(path + length, L"\\cmd.exe");
  return true;
}

// `suspended`: created suspended, for a job to take it before it runs.
bool CreateInterpreter(bool nt, const char* commandText, const CapturePath& capturePath, HANDLE captureFile,
                       bool suspended, PROCESS_INFORMATION* info) {
  const DWORD flags = NORMAL_PRIORITY_CLASS | (suspended ? CREATE_SUSPENDED : 0);
  if (nt) {
    wchar_t application[MAX_PATH + 16];
    if (!SystemCmdPath(application)) return false;
    WideText wideLine = NtCommandLine(commandText, capturePath.wide);
    if (!wideLine) return false;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    return CreateProcessW(application, wideLine.get(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup,
                          info) != 0;
  }
  frame::ScratchBuffer<char> line = Concatenate({"command.com /C ", commandText});
  if (!line) return false;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdOutput = captureFile;
  return CreateProcessA(nullptr, line.get(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup, info) != 0;
}

DWORD ActiveProcesses(const JobFunctions& jobs, HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
  if (!jobs.query(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting, nullptr)) return 0;
  return accounting.ActiveProcesses;
}

}  // namespace

bool StartInterpreter(bool nt, const char* commandText, const CapturePath& capturePath, HANDLE captureFile,
                      RunningCommand* run) {
  const JobFunctions jobs;
  if (jobs.available()) run->job.reset(jobs.create(nullptr, nullptr));
  // Suspended only when a job will take the process, so that nothing it
  // starts can escape the job first.
  const bool suspended = static_cast<bool>(run->job);
  if (!CreateInterpreter(nt, commandText, capturePath, captureFile, suspended, &run->process.info)) return false;
  if (suspended) {
    if (!jobs.assign(run->job.get(), run->process.info.hProcess)) run->job.reset();
    ResumeThread(run->process.info.hThread);
  }
  return true;
}

bool WaitOrStop(RunningCommand* run, DWORD timeOut) {
  const HANDLE process = run->process.info.hProcess;
  if (WaitForSingleObject(process, timeOut) == WAIT_OBJECT_0) return true;

  const JobFunctions jobs;
  if (run->job && jobs.available() && jobs.terminate(run->job.get(), 0)) {
    const DWORD start = GetTickCount();
    while (ActiveProcesses(jobs, run->job.get()) != 0 && GetTickCount() - start < kStopGraceMs) Sleep(1);
  } else {
    TerminateProcess(process, 0);
  }
  WaitForSingleObject(process, kStopGraceMs);
  return false;
}

}  // namespace shell
