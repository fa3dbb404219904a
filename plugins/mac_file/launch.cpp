#include "launch.h"

#include <windows.h>

#include <cstring>

#include "win32_owners.h"

namespace mac_file {

int32_t StartProgram(const char* path) {
  const size_t length = std::strlen(path);
  // Two quotation marks and the NUL.
  frame::ScratchBuffer<char> commandLine(length + 3);
  if (!commandLine) return 0;
  commandLine[0] = '"';
  std::memcpy(&commandLine[1], path, length);
  commandLine[length + 1] = '"';
  commandLine[length + 2] = '\0';
  return static_cast<int32_t>(WinExec(commandLine.get(), SW_HIDE));
}

}  // namespace mac_file
