// The Win32 layer of the folder functions: each answers whether Windows gave
// a path, and leaves it NUL-terminated in the caller's buffer.
#pragma once

#include <windows.h>

#include <cstring>

namespace special_folders {

// The shell's current location of a CSIDL folder. Only S_OK counts: S_FALSE
// and errors mean the folder does not exist, and no flag asks Windows to
// create it.
bool ShellFolderPath(int csidl, char (&path)[MAX_PATH]);

constexpr UINT kDirectoryBufferSize = 500;
using DirectoryQuery = UINT(WINAPI*)(LPSTR buffer, UINT size);

// GetWindowsDirectoryA or GetSystemDirectoryA into a cleared buffer. False
// when the query failed (0) or answered a size that did not fit, so that a
// failure is not handed on as an empty or partial path.
inline bool DirectoryPath(DirectoryQuery query, char (&path)[kDirectoryBufferSize]) {
  std::memset(path, 0, sizeof path);
  const UINT length = query(path, kDirectoryBufferSize);
  return length != 0 && length < kDirectoryBufferSize;
}

}  // namespace special_folders
