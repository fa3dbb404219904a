// Starting the command interpreter for one run, waiting for it, and stopping
// everything it started when the time is up.
#pragma once

#include <windows.h>

#include "capture_file.h"
#include "win32_owners.h"

namespace shell {

struct RunningCommand {
  frame::UniqueProcessInformation process;
  // Holds the interpreter and whatever it starts, so that a time-out stops
  // them all; none where the system cannot make or nest jobs.
  frame::UniqueHandle job;
};

// NT path: "cmd.exe /A /C <command> > "<capture path>"", cmd.exe taken from
// the system folder. Non-NT path: "command.com /C <command>" with the capture
// file as standard output. False when the process cannot be created.
bool StartInterpreter(bool nt, const char* commandText, const CapturePath& capturePath, HANDLE captureFile,
                      RunningCommand* run);

// Waits up to `timeOut` ms (INFINITE for -1). True when the interpreter
// ended in time, whatever its exit status; otherwise stops it and all that it
// started, and answers false.
bool WaitOrStop(RunningCommand* run, DWORD timeOut);

}  // namespace shell
