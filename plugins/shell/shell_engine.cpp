/*
 * Runs one command line with its standard output sent to a temporary capture file, then reads that
 * file back as a host string. Every outcome, including a start failure and a time-out, ends with
 * the file closed and deleted.
 */
#include "shell_engine.h"

#include "capture_file.h"
#include "interpreter_process.h"

namespace shell {

bool IsNTPlatform() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  GetVersionExA(&info);
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

int32_t RunShellCommand(const char* commandText, int32_t timeOut, HostString* output) {
  *output = nullptr;
  const bool nt = IsNTPlatform();
  CapturePath capturePath;
  frame::UniqueFile capture = CreateCaptureFile(nt, &capturePath);
  if (!capture) return kShellStartFailed;
  // cmd.exe opens the file itself by name.
  if (nt) capture.reset();

  int32_t code;
  {
    // The braces end the running command's lifetime before the capture file is closed and deleted
    // below.
    RunningCommand run;
    if (!StartInterpreter(nt, commandText, capturePath, capture.get(), &run)) {
      code = kShellStartFailed;
    } else if (!WaitOrStop(&run, static_cast<DWORD>(timeOut))) {
      code = kShellTimedOut;  // whatever was captured is discarded
    } else {
      capture.reset();
      code = ReadCaptureFile(nt, capturePath, output);
    }
  }
  capture.reset();
  DeleteCaptureFile(nt, capturePath);
  return code;
}

}  // namespace shell
