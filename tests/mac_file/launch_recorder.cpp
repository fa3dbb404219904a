// A test-only program for the launch tests: records that it ran, and the
// show-window value it was started with, in "<its own path>.ran". The record
// appears whole (written aside, then renamed) so that a test polling for it
// never reads half of it.
#include <windows.h>

#include <cstdio>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 1;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  // -1 when the starter gave no show-window value at all.
  const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;

  const std::string record = std::string(self) + ".ran";
  const std::string aside = record + ".tmp";
  FILE* f = std::fopen(aside.c_str(), "wb");
  if (!f) return 1;
  std::fprintf(f, "%d", show);
  std::fclose(f);
  return MoveFileA(aside.c_str(), record.c_str()) ? 0 : 1;
}
