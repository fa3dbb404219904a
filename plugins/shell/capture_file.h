// The capture file: a file in the temporary folder that receives one run's
// standard output and is deleted after the run.
#pragma once

#include <windows.h>

#include <cstdint>

#include "plugin_abi.h"
#include "win32_owners.h"

namespace shell {

// The temporary folder (at most MAX_PATH) and the longest capture name.
constexpr size_t kCapturePathSize = MAX_PATH + 32;

// Creates a capture file that no other run, in this process or another, is
// using: "$$RBExec.tmp" if it does not exist yet, else a name made from the
// process id. An existing file is never opened or replaced. On the non-NT
// path the handle is inheritable, for the interpreter's standard output.
// `path` receives the name created (empty when no temporary folder was
// found); the result is invalid when no attempt succeeded.
frame::UniqueFile CreateCaptureFile(bool nt, char (&path)[kCapturePathSize]);

// Reads the whole file into a new host string. Returns 0, or -3 when the
// file cannot be opened or read (`*output` then stays nil).
int32_t ReadCaptureFile(bool nt, const char* path, HostString* output);

void DeleteCaptureFile(bool nt, const char* path);

}  // namespace shell
