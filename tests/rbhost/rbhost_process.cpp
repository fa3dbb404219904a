/*
 * Starts rbhost.exe from the host's program folder with its standard output and error sent to two
 * scratch files, waits for it, then reads both files back with carriage returns removed.
 * InheritableFile makes handles that the child can inherit. RunRbhost holds those handles only
 * inside an inner block, so they are closed before the files are read. If the process cannot be
 * started, exitCode keeps its default of -1.
 */
#include "rbhost_process.h"

#include <windows.h>

#include "host.h"
#include "win32_owners.h"
#include "host_test.h"

namespace rbtest {

namespace {

frame::UniqueFile InheritableFile(const std::string& path) {
  // The TRUE field (bInheritHandle) lets CreateProcessA, called with inheritance on, give these
  // handles to the child as its standard handles.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return frame::UniqueFile(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

std::string Quoted(const std::string& argument) { return "\"" + argument + "\""; }

ProcessResult RunRbhost(const std::string& arguments) {
  ProcessResult result;
  rbcheck::ScratchFolder scratch("rbhost_process");
  {
    frame::UniqueFile out = InheritableFile(scratch.File("out.txt"));
    frame::UniqueFile err = InheritableFile(scratch.File("err.txt"));
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out.get();
    si.hStdError = err.get();
    std::string command = Quoted(rbhost::Host::ProgramFolder() + "\\rbhost.exe") + " " + arguments;
    frame::UniqueProcessInformation process;
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &process.info)) {
      // The wait is at most 60 s. If the child is still running after that, GetExitCodeProcess
      // reports STILL_ACTIVE (259) as the code.
      WaitForSingleObject(process.info.hProcess, 60000);
      DWORD code = 0;
      GetExitCodeProcess(process.info.hProcess, &code);
      result.exitCode = static_cast<int>(code);
    }
  }
  result.out = rbcheck::ReadFile(scratch.File("out.txt"));
  result.err = rbcheck::ReadFile(scratch.File("err.txt"));
  // Compare text, not line ends.
  for (std::string* s : {&result.out, &result.err}) {
    std::string plain;
    for (char c : *s) {
      if (c != '\r') plain.push_back(c);
    }
    *s = plain;
  }
  return result;
}

}  // namespace rbtest
