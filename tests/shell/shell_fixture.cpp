/*
 * Prepares and inspects the Shell plug-in's test environment: SetUp saves TMP and points it at a
 * fresh scratch folder, TearDown requires that folder to be empty and then restores TMP, and Run
 * drives one Execute on a new Shell object and reads back ErrorCode and Result. Emit, FilesIn and
 * CountProcesses are free helpers the tests use to build command lines and to see what a run left
 * behind.
 */
#include "shell_fixture.h"

#include <tlhelp32.h>

namespace shelltest {

using rbhost::Value;

void ShellTest::SetUp() {
  PluginTest::SetUp();
  temp_ = std::make_unique<rbcheck::ScratchFolder>("shell-temp");
  char saved[MAX_PATH];
  const DWORD n = GetEnvironmentVariableA("TMP", saved, MAX_PATH);
  // GetEnvironmentVariableA returns 0 when TMP is unset, and the size it needs (at least MAX_PATH)
  // when the value does not fit. Only a length from 1 to MAX_PATH-1 is saved; otherwise TMP is
  // cleared at teardown.
  hadTmp_ = n > 0 && n < MAX_PATH;
  if (hadTmp_) savedTmp_.assign(saved, n);
  SetTemp(temp_->path());
}

void ShellTest::TearDown() {
  // Checked while the folder still exists, so a leftover capture file is reported before the
  // folder goes.
  EXPECT_EQ(FilesIn(temp_->path()), std::vector<std::string>{}) << "left in the temporary folder";
  SetEnvironmentVariableA("TMP", hadTmp_ ? savedTmp_.c_str() : nullptr);
  // The scratch folder is destroyed only after TMP no longer names it.
  temp_.reset();
  PluginTest::TearDown();
}

void ShellTest::SetTemp(const std::string& folder) { SetEnvironmentVariableA("TMP", folder.c_str()); }

Outcome ShellTest::Run(const char* command, int32_t timeOut) {
  Value shell = Value::AdoptObject(host.NewInstance("Shell"));
  host.Set(shell.object(), "TimeOut", Value::Integer(timeOut));
  // A null pointer becomes a nil string, not an empty one.
  Value text = command ? Value::AdoptString(host.NewString(command)) : Value::NilString();
  host.Call(shell.object(), "Execute", {text});
  // Both properties are read after Execute returns, so they show the finished run.
  Outcome outcome{host.Get(shell.object(), "ErrorCode").integer(), host.Text(host.Get(shell.object(), "Result"))};
  return outcome;
}

std::string Emit(const std::string& args) {
  // The program path is quoted, so every Emit command line begins with a quote.
  return "\"" + rbhost::Host::ProgramFolder() + "\\shell_emit.exe\" " + args;
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
  // An absent or unreadable folder gives an empty list, which also passes the "nothing left"
  // checks.
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = data.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return names;
}

int CountProcesses(const char* exeName) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    // Two failed counts compared would look like no change.
    ADD_FAILURE() << "cannot list the processes";
    return -1;
  }
  int count = 0;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    // Executable names are compared without regard to case.
    if (_stricmp(entry.szExeFile, exeName) == 0) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

}  // namespace shelltest
