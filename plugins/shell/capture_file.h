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

// Captures up to this size are read into a buffer; larger ones are mapped,
// so that only the host string holds a private copy of the output. Under
// Wine a read of 1 KB to 64 KB took 45-70% of a mapping's time (three
// server requests against nine); from 256 KB on the mapping was quicker.
constexpr DWORD kMappedCaptureSize = 64u << 10;

// The capture file's name, in ANSI and, on the NT path, in UTF-16: made once
// per run for every wide call. A UTF-16 copy never has more units than the
// ANSI text has bytes, so the fixed size holds it.
struct CapturePath {
  char ansi[kCapturePathSize];
  wchar_t wide[kCapturePathSize];
};

// Creates a capture file that no other run, in this process or another, is
// using: "$$RBExec.tmp" if it does not exist yet, else a name made from the
// process id. An existing file is never opened or replaced. On the non-NT
// path the handle is inheritable, for the interpreter's standard output.
// `path` receives the name created (empty when no temporary folder was
// found); the result is invalid when no attempt succeeded.
frame::UniqueFile CreateCaptureFile(bool nt, CapturePath* path);

// Reads the whole file into a new host string. Returns 0, or -3 when the
// file cannot be opened or read (`*output` then stays nil).
int32_t ReadCaptureFile(bool nt, const CapturePath& path, HostString* output);

void DeleteCaptureFile(bool nt, const CapturePath& path);

}  // namespace shell
