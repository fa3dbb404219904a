// Stand-in for command.com, which Wine lacks: "command.com /C TEXT" runs TEXT
// through cmd.exe with this program's own standard handles, so whatever
// reaches this program as standard output is where TEXT's output goes.
// Test code only.
#include <windows.h>

#include <cstring>
#include <string>

// The text after the "/C" switch, or null.
static const char* CommandText(const char* line) {
  // Skip the program name, quoted or not.
  if (*line == '"') {
    line = std::strchr(line + 1, '"');
    if (line == nullptr) return nullptr;
    ++line;
  } else {
    while (*line != '\0' && *line != ' ') ++line;
  }
  while (*line == ' ') ++line;
  if ((line[0] != '/' && line[0] != '-') || (line[1] != 'C' && line[1] != 'c')) return nullptr;
  line += 2;
  if (*line == ' ') ++line;
  return line;
}

int main() {
  const char* text = CommandText(GetCommandLineA());
  if (text == nullptr) return 1;
  if (*text == '\0') return 0;
  char system[MAX_PATH];
  GetSystemDirectoryA(system, MAX_PATH);
  // "/S" with one pair of quotes around the text: cmd.exe strips exactly
  // that pair and runs the text as it is.
  std::string line = std::string("\"") + system + "\\cmd.exe\" /S /C \"" + text + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) return 1;
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(info.hProcess, &status);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return static_cast<int>(status);
}
