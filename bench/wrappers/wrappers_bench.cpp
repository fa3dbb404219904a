// Each cheap plug-in function, called through its record as compiled BASIC
// code calls it (a result string or object released again, as BASIC would),
// against the bare Win32 call it wraps: the sysinfo methods, a special
// folder, a registry value read by path and through a value object.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench.h"
#include "host.h"

namespace {

using SystemIntegerFn = int32_t(RB_CDECL*)(HostObject);
using SystemStringFn = HostString(RB_CDECL*)(HostObject);
using FolderFn = HostObject(RB_CDECL*)(int32_t);
using NoArgumentFolderFn = HostObject(RB_CDECL*)();
using PathReadFn = HostString(RB_CDECL*)(HostObject, HostString, HostString);
using StringGetterFn = HostString(RB_CDECL*)(HostObject, int32_t);

const char kBenchKey[] = "Software\\rbbench_wrappers";

bool StartsWith(const char* text, const char* prefix) {
  return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The function of the extension or global method whose declaration starts so.
RecordFunction Find(const rbhost::Host& host, const char* declaration) {
  for (const rbhost::Member& m : host.Members().All()) {
    if (m.method && m.function == m.method->function && StartsWith(m.method->declaration, declaration))
      return m.function;
  }
  return nullptr;
}

RecordFunction FindGetter(const rbhost::Host& host, const char* className, const char* property) {
  const ClassRecord* c = host.FindClass(className);
  const PropertyRecord* p = c ? rbhost::FindProperty(*c, property) : nullptr;
  return p ? p->getter : nullptr;
}

int failures = 0;

void Drop(rbhost::Host& host, HostString s) {
  if (s) host.Release(s);
  else ++failures;
}
void Drop(rbhost::Host& host, HostObject o) {
  if (o) host.Release(o);
  else ++failures;
}

}  // namespace

int main() {
  int status = 0;
  {
    rbhost::Host host;
    host.SetViolationHandler([&](const std::string& m) {
      std::printf("ledger violation: %s\n", m.c_str());
      status = 1;
    });
    for (const char* dll : {"sysinfo_plugin.dll", "special_folders_plugin.dll", "winreg_plugin.dll"}) {
      if (!host.Load(dll)) {
        std::printf("cannot load %s\n", dll);
        return 1;
      }
    }
    HostObject system = host.SystemObject();
    // Rounds of a few milliseconds each: 2000 calls of what costs well under
    // a microsecond, 200 of what asks the registry or the shell.
    bench::Rounds cheap;
    cheap.callsPerRound = 2000;
    bench::Rounds slow;
    slow.rounds = 11;
    slow.callsPerRound = 200;

    // --- sysinfo ---
    auto physicalRAM = reinterpret_cast<SystemIntegerFn>(Find(host, "PhysicalRAM"));
    auto logicalRAM = reinterpret_cast<SystemIntegerFn>(Find(host, "LogicalRAM"));
    auto username = reinterpret_cast<SystemStringFn>(Find(host, "Username"));
    auto computername = reinterpret_cast<SystemStringFn>(Find(host, "Computername"));
    auto osVersionStr = reinterpret_cast<SystemStringFn>(Find(host, "OSVersionStr"));
    auto osName = reinterpret_cast<SystemStringFn>(Find(host, "OSName"));
    auto memoryStatus = [] {
      MEMORYSTATUS status{};
      status.dwLength = sizeof status;
      GlobalMemoryStatus(&status);
      bench::Keep(status.dwTotalPhys);
    };
    auto versionEx = [] {
      OSVERSIONINFOA info{};
      info.dwOSVersionInfoSize = sizeof info;
      bench::Keep(GetVersionExA(&info));
    };
    bench::PrintLine("sysinfo PhysicalRAM vs GlobalMemoryStatus",
                     bench::Compare([&] { bench::Keep(physicalRAM(system)); }, memoryStatus, cheap));
    bench::PrintLine("sysinfo LogicalRAM vs GlobalMemoryStatus",
                     bench::Compare([&] { bench::Keep(logicalRAM(system)); }, memoryStatus, cheap));
    bench::PrintLine("sysinfo Username vs GetUserNameA", bench::Compare([&] { Drop(host, username(system)); },
                                                                        [] {
                                                                          char name[256];
                                                                          DWORD size = sizeof name;
                                                                          bench::Keep(GetUserNameA(name, &size));
                                                                        },
                                                                        cheap));
    bench::PrintLine("sysinfo Computername vs GetComputerNameA",
                     bench::Compare([&] { Drop(host, computername(system)); },
                                    [] {
                                      char name[64] = {};
                                      DWORD size = 63;
                                      bench::Keep(GetComputerNameA(name, &size));
                                    },
                                    slow));
    bench::PrintLine("sysinfo OSVersionStr vs GetVersionExA",
                     bench::Compare([&] { Drop(host, osVersionStr(system)); }, versionEx, cheap));
    bench::PrintLine("sysinfo OSName vs GetVersionExA",
                     bench::Compare([&] { Drop(host, osName(system)); }, versionEx, cheap));

    // --- special folders ---
    auto documents = reinterpret_cast<FolderFn>(Find(host, "DocumentsFolder("));
    auto windowsFolder = reinterpret_cast<NoArgumentFolderFn>(Find(host, "WindowsFolder "));
    bench::PrintLine("special folder DocumentsFolder(user) vs SHGetFolderPathA",
                     bench::Compare([&] { Drop(host, documents(-32763)); },
                                    [] {
                                      char path[MAX_PATH];
                                      bench::Keep(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, path));
                                    },
                                    slow));
    bench::PrintLine("special folder WindowsFolder vs GetWindowsDirectoryA",
                     bench::Compare([&] { Drop(host, windowsFolder()); },
                                    [] {
                                      char path[500] = {};
                                      bench::Keep(GetWindowsDirectoryA(path, sizeof path));
                                    },
                                    cheap));

    // --- registry value reads ---
    HKEY key;
    RegCreateKeyExA(HKEY_CURRENT_USER, kBenchKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    const char data[] = "the value of the benchmark";
    RegSetValueExA(key, "text", 0, REG_SZ, reinterpret_cast<const BYTE*>(data), sizeof data);
    auto getStringValue = reinterpret_cast<PathReadFn>(Find(host, "getStringValue("));
    HostObject module = host.NewInstance("RegistryZPX");
    HostString path = host.NewString(std::string("HKEY_CURRENT_USER\\") + kBenchKey);
    HostString name = host.NewString("text");
    bench::PrintLine("registry getStringValue by path vs RegOpenKeyExA + RegQueryValueExA",
                     bench::Compare([&] { Drop(host, getStringValue(module, path, name)); },
                                    [&] {
                                      HKEY opened;
                                      if (RegOpenKeyExA(HKEY_CURRENT_USER, kBenchKey, 0, KEY_ALL_ACCESS, &opened) !=
                                          ERROR_SUCCESS) {
                                        ++failures;
                                        return;
                                      }
                                      char buffer[64];
                                      DWORD size = 0;
                                      RegQueryValueExA(opened, "text", nullptr, nullptr, nullptr, &size);
                                      size = sizeof buffer;
                                      bench::Keep(RegQueryValueExA(opened, "text", nullptr, nullptr,
                                                                   reinterpret_cast<BYTE*>(buffer), &size));
                                      RegCloseKey(opened);
                                    },
                                    slow));
    rbhost::Value keyObject = host.Call(module, "Key", {rbhost::Value::RetainString(path)});
    rbhost::Value valueObject = host.Call(keyObject.object(), "ValueItem", {rbhost::Value::RetainString(name)});
    auto asString = reinterpret_cast<StringGetterFn>(FindGetter(host, "RegistryValueZPX", "asString"));
    bench::PrintLine("registry value asString vs RegQueryValueExA",
                     bench::Compare([&] { Drop(host, asString(valueObject.object(), 0)); },
                                    [&] {
                                      char buffer[64];
                                      DWORD size = sizeof buffer;
                                      bench::Keep(RegQueryValueExA(key, "text", nullptr, nullptr,
                                                                   reinterpret_cast<BYTE*>(buffer), &size));
                                    },
                                    slow));
    valueObject = rbhost::Value();
    keyObject = rbhost::Value();
    host.Release(module);
    host.Release(path);
    host.Release(name);
    RegCloseKey(key);
    RegDeleteKeyA(HKEY_CURRENT_USER, kBenchKey);

    if (failures != 0) {
      std::printf("FAILED: %d calls answered nothing\n", failures);
      status = 1;
    }
    if (host.LiveReferences() != 0) {
      std::printf("FAILED: %d references still held\n", host.LiveReferences());
      status = 1;
    }
  }
  return status;
}
