// Runs one command line through the system's command interpreter, waits for
// it and reads back what it wrote to standard output.
#pragma once

#include <cstdint>

#include "plugin_abi.h"

namespace shell {

// Result codes, as ErrorCode shows them.
constexpr int32_t kShellOK = 0;
constexpr int32_t kShellStartFailed = -1;      // no capture file, or no process
constexpr int32_t kShellTimedOut = -2;         // still running at the time-out; stopped
constexpr int32_t kShellOutputUnreadable = -3; // ended, but the capture could not be read

// Runs `commandText` (ANSI, zero-terminated), waiting `timeOut` ms read as
// unsigned (-1: no limit). On kShellOK `*output` is a new host string with
// the captured bytes exactly as written; otherwise it is left nil.
int32_t RunShellCommand(const char* commandText, int32_t timeOut, HostString* output);

// True on the NT family (cmd.exe, output redirected by name); otherwise the
// capture file is handed to command.com as its standard output.
bool IsNTPlatform();

}  // namespace shell
