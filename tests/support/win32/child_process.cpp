#include "child_process.h"

#include <cstdlib>
#include <thread>

namespace rbtest {

struct ChildProcess::State {
  PROCESS_INFORMATION info{};
  HANDLE readEnd = nullptr;
  std::string output;
  std::thread reader;
};

ChildProcess::ChildProcess() = default;

bool ChildProcess::Start(const std::string& commandLine) {
  state_ = std::make_unique<State>();
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&state_->readEnd, &writeEnd, &inheritable, 0)) return false;
  SetHandleInformation(state_->readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  std::string line = commandLine;
  const BOOL ok = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                 &state_->info);
  CloseHandle(writeEnd);
  if (!ok) return false;
  // Drained while the child runs, so that it never blocks on a full pipe.
  State* s = state_.get();
  s->reader = std::thread([s] {
    char buffer[4096];
    DWORD got;
    while (::ReadFile(s->readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) s->output.append(buffer, got);
  });
  return true;
}

ChildResult ChildProcess::Finish(DWORD timeoutMs) {
  ChildResult result;
  if (!state_ || state_->info.hProcess == nullptr) return result;
  result.started = true;
  if (WaitForSingleObject(state_->info.hProcess, timeoutMs) == WAIT_OBJECT_0) {
    result.finished = true;
  } else {
    TerminateProcess(state_->info.hProcess, 1);
    WaitForSingleObject(state_->info.hProcess, 5000);
  }
  GetExitCodeProcess(state_->info.hProcess, &result.exitCode);
  if (state_->reader.joinable()) state_->reader.join();
  result.output = state_->output;
  return result;
}

ChildProcess::~ChildProcess() {
  if (!state_) return;
  if (state_->info.hProcess != nullptr) {
    if (WaitForSingleObject(state_->info.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(state_->info.hProcess, 1);
    WaitForSingleObject(state_->info.hProcess, 5000);
  }
  if (state_->reader.joinable()) state_->reader.join();
  if (state_->readEnd) CloseHandle(state_->readEnd);
  if (state_->info.hThread) CloseHandle(state_->info.hThread);
  if (state_->info.hProcess) CloseHandle(state_->info.hProcess);
}

int PassedCount(const std::string& gtestOutput) {
  const std::string mark = "[  PASSED  ] ";
  const size_t at = gtestOutput.rfind(mark);
  return at == std::string::npos ? 0 : std::atoi(gtestOutput.c_str() + at + mark.size());
}

ChildResult RunChild(const std::string& commandLine, DWORD timeoutMs) {
  ChildProcess child;
  if (!child.Start(commandLine)) return ChildResult{};
  return child.Finish(timeoutMs);
}

std::string ProgramPath() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, n);
}

}  // namespace rbtest
