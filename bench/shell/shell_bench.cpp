// Shell.Execute beside the same work done directly: CreateProcess of the
// same cmd.exe command line, a wait, and a read of the output file.
//   shell_bench.exe [--check] [trivial|large|runs]   runs the comparisons
//       (all, or one) and prints one line each; --check runs every check
//       in one short round, with 1 MB instead of 50 MB of output
//   shell_bench.exe --emit N   writes N bytes to standard output (the command)
// Both sides must give the same output, and nothing may be left behind;
// otherwise it prints FAILED and exits 1.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench.h"
#include "child_process.h"
#include "host.h"
#include "process_resources.h"

namespace {

using rbhost::Value;

long LargeOutput() { return bench::CheckOnly() ? 1L << 20 : 50L << 20; }

int Emit(long bytes) {
  std::string chunk(1 << 16, '0');
  for (size_t k = 0; k < chunk.size(); ++k) chunk[k] = static_cast<char>('0' + k % 10);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  while (bytes > 0) {
    const DWORD n = bytes < static_cast<long>(chunk.size()) ? static_cast<DWORD>(bytes) : chunk.size();
    DWORD written;
    if (!WriteFile(out, chunk.data(), n, &written, nullptr)) return 1;
    bytes -= n;
  }
  return 0;
}

std::string TempFile(const char* name) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + name;
}

// The direct version: what the engine does, without the plug-in.
std::string RunDirect(const std::string& command) {
  const std::string path = TempFile("shell_bench_direct.tmp");
  // The engine's command line: one more pair of quotes where the command
  // begins with one.
  std::string line = command[0] == '"' ? "cmd.exe /A /C \"" + command + " > \"" + path + "\"\""
                                       : "cmd.exe /A /C " + command + " > \"" + path + "\"";
  char system[MAX_PATH];
  GetSystemDirectoryA(system, MAX_PATH);
  const std::string application = std::string(system) + "\\cmd.exe";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info{};
  std::string output;
  if (!CreateProcessA(application.c_str(), &line[0], nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                      nullptr, &startup, &info)) {
    return output;
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    output.resize(GetFileSize(file, nullptr));
    DWORD got = 0;
    if (!output.empty()) ReadFile(file, &output[0], static_cast<DWORD>(output.size()), &got, nullptr);
    output.resize(got);
    CloseHandle(file);
  }
  DeleteFileA(path.c_str());
  return output;
}

struct Plugin {
  rbhost::Host host;
  Value shell;
  bool Load() {
    std::string error;
    if (!host.Load("shell_plugin.dll", &error)) {
      std::fprintf(stderr, "cannot load shell_plugin.dll: %s\n", error.c_str());
      return false;
    }
    bench::WatchHost(host);
    bench::CountCallsIn("shell_plugin.dll");
    shell = Value::AdoptObject(host.NewInstance("Shell"));
    host.Set(shell.object(), "TimeOut", Value::Integer(-1));
    return true;
  }
  // Returns the length of Result, read in place rather than copied out.
  int32_t Execute(const std::string& command) {
    host.Call(shell.object(), "Execute", {Value::AdoptString(host.NewString(command))});
    Value result = host.Get(shell.object(), "Result");
    if (host.Get(shell.object(), "ErrorCode").integer() != 0)
      bench::Fail("Execute %s: %s", command.c_str(), host.Text(result).c_str());
    int32_t length = 0;
    if (result.string()) {
      std::memcpy(&length, reinterpret_cast<const char*>(result.string()) + kHostStringLengthOffset, sizeof length);
    }
    return length;
  }
};

// Memory in use, as the working set: Wine keeps a true peak of it.
SIZE_T PeakWorkingSet() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.PeakWorkingSetSize;
}

SIZE_T WorkingSet() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.WorkingSetSize;
}

// Peak memory above the starting point while `work` runs, in a process of its
// own each time, since the peak only ever grows.
long MeasurePeakInChild(const char* which) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  const rbcheck::ChildResult r = rbcheck::RunChild(
      std::string("\"") + self + "\" " + (bench::CheckOnly() ? "--check " : "") + "--peak " + which, 600000);
  if (r.exitCode != 0) bench::Fail("the %s memory child ended with %d: %s", which, r.exitCode, r.output.c_str());
  return r.exitCode == 0 ? std::atol(r.output.c_str()) : -1;
}

int PrintPeak(const char* which) {
  const std::string command = "\"" + std::string(__argv[0]) + "\" --emit " + std::to_string(LargeOutput());
  Plugin plugin;
  if (!plugin.Load()) return 1;
  const SIZE_T baseline = WorkingSet();
  std::string direct;
  if (std::string(which) == "plugin") {
    // Result is still held when measured, as a BASIC program holds it.
    plugin.host.Call(plugin.shell.object(), "Execute", {Value::AdoptString(plugin.host.NewString(command))});
  } else {
    direct = RunDirect(command);
  }
  const SIZE_T peak = PeakWorkingSet();
  const size_t length = std::string(which) == "plugin"
                            ? plugin.host.Text(plugin.host.Get(plugin.shell.object(), "Result")).size()
                            : direct.size();
  std::printf("%ld\n", static_cast<long>(peak - baseline));
  return length == static_cast<size_t>(LargeOutput()) ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--emit") return Emit(std::atol(argv[2]));
  argc = bench::ParseArguments(argc, argv);
  if (argc == 3 && std::string(argv[1]) == "--peak") return PrintPeak(argv[2]);

  const std::string only = argc == 2 ? argv[1] : "";
  Plugin plugin;
  if (!plugin.Load()) return 1;

  // A trivial command, one call per round, rounds alternating.
  if (only.empty() || only == "trivial") {
    const std::string command = "echo hi";
    plugin.Execute(command);
    const std::string pluginOutput = plugin.host.Text(plugin.host.Get(plugin.shell.object(), "Result"));
    const std::string directOutput = RunDirect(command);
    if (pluginOutput != directOutput || directOutput.empty())
      bench::Fail("echo hi: the plug-in gave \"%s\", the direct run \"%s\"", pluginOutput.c_str(),
                  directOutput.c_str());
    auto c = bench::Compare([&] { bench::Keep(plugin.Execute(command)); },
                            [&] { bench::Keep(RunDirect(command).size()); }, bench::Rounds{41, 1});
    bench::PrintLine("Execute trivial command", c);
  }

  // Large output: time, then peak memory above the start.
  const long output = LargeOutput();
  const std::string large = "\"" + std::string(argv[0]) + "\" --emit " + std::to_string(output);
  const std::string size = std::to_string(output >> 20) + " MB";
  if (only.empty() || only == "large") {
    int32_t pluginLength = 0;
    size_t directLength = 0;
    auto c = bench::Compare([&] { pluginLength = plugin.Execute(large); },
                            [&] { directLength = RunDirect(large).size(); }, bench::Rounds{5, 1});
    if (pluginLength != output || directLength != static_cast<size_t>(output))
      bench::Fail("large output: the plug-in captured %ld bytes, the direct run %ld, of %ld",
                  static_cast<long>(pluginLength), static_cast<long>(directLength), output);
    bench::PrintLine(("Execute " + size + " capture").c_str(), c);
  }
  // Peak memory, and what many runs leave behind, are not counts of calls.
  if ((only.empty() || only == "large") && bench::CountCalls() == 0) {
    const long pluginPeak = MeasurePeakInChild("plugin");
    const long directPeak = MeasurePeakInChild("direct");
    std::printf("Execute %s peak extra memory: ratio %.2f of the output (plugin %ld bytes, direct %ld bytes, "
                "output %ld bytes, 1 runs)\n",
                size.c_str(), static_cast<double>(pluginPeak) / output, pluginPeak,
                directPeak, output);
  }

  // Many runs: nothing may accumulate.
  if ((only.empty() || only == "runs") && bench::CountCalls() == 0) {
    const int runs = bench::CheckOnly() ? 50 : 500;
    plugin.Execute("echo warm");
    const int handlesBefore = rbcheck::CountProcessHandles();
    const int referencesBefore = plugin.host.LiveReferences();
    for (int i = 0; i < runs; ++i) plugin.Execute(i % 2 ? "echo run" : "");
    const int handlesAfter = rbcheck::CountProcessHandles();
    const int referencesAfter = plugin.host.LiveReferences();
    std::printf("Execute %d runs handles: ratio %.2f (before %d, after %d, %d runs)\n", runs,
                static_cast<double>(handlesAfter) / handlesBefore, handlesBefore, handlesAfter, runs);
    std::printf("Execute %d runs live references: before %d, after %d\n", runs, referencesBefore, referencesAfter);
    if (handlesBefore < 0 || handlesAfter < 0) bench::Fail("the process's handles could not be counted");
    if (handlesAfter != handlesBefore) bench::Fail("%d handles more after %d runs", handlesAfter - handlesBefore, runs);
    if (referencesAfter != referencesBefore)
      bench::Fail("%d references more after %d runs", referencesAfter - referencesBefore, runs);
  }
  return bench::ExitStatus();
}
