// A console program that the shell tests run as a command: it writes what
// its arguments say, in order, so that a test knows every byte to expect.
//   out TEXT    TEXT to standard output      err TEXT   TEXT to standard error
//   bytes       the sample with CR LF and zero bytes (emit_sample.h)
//   size N      N bytes of digits            sleep MS   waits
//   exit N      ends with exit status N
// Run under the name cmd.exe (planted where a wrong interpreter could be
// found), it only leaves the file "planted-ran" in the current folder.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "emit_sample.h"

static void Write(DWORD which, const char* bytes, DWORD length) {
  DWORD written;
  WriteFile(GetStdHandle(which), bytes, length, &written, nullptr);
}

static bool RunningAsPlantedCmd(const char* argv0) {
  const char* base = std::strrchr(argv0, '\\');
  base = base ? base + 1 : argv0;
  return _stricmp(base, "cmd.exe") == 0 || _stricmp(base, "cmd") == 0;
}

int main(int argc, char** argv) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  if (RunningAsPlantedCmd(self)) {
    HANDLE marker = CreateFileA("planted-ran", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(marker);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string verb = argv[i];
    const char* arg = i + 1 < argc ? argv[i + 1] : "";
    if (verb == "out" || verb == "err") {
      Write(verb == "out" ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE, arg, static_cast<DWORD>(std::strlen(arg)));
      ++i;
    } else if (verb == "bytes") {
      Write(STD_OUTPUT_HANDLE, kEmitSample, sizeof kEmitSample - 1);
    } else if (verb == "size") {
      std::string chunk(1 << 16, '0');
      for (size_t k = 0; k < chunk.size(); ++k) chunk[k] = static_cast<char>('0' + k % 10);
      unsigned long left = std::strtoul(arg, nullptr, 10);
      while (left > 0) {
        const DWORD n = left < chunk.size() ? left : static_cast<DWORD>(chunk.size());
        Write(STD_OUTPUT_HANDLE, chunk.data(), n);
        left -= n;
      }
      ++i;
    } else if (verb == "sleep") {
      Sleep(std::strtoul(arg, nullptr, 10));
      ++i;
    } else if (verb == "exit") {
      return std::atoi(arg);
    }
  }
  return 0;
}
