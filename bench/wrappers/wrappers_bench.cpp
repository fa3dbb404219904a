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
#include "win32_owners.h"

namespace {

using SystemIntegerFn = int32_t(RB_CDECL*)(HostObject);
using SystemStringFn = HostString(RB_CDECL*)(HostObject);
using FolderFn = HostObject(RB_CDECL*)(int32_t);
using NoArgumentFolderFn = HostObject(RB_CDECL*)();
using PathReadFn = HostString(RB_CDECL*)(HostObject, HostString, HostString);
using StringGetterFn = HostString(RB_CDECL*)(HostObject, int32_t);

const char kBenchKey[] = "Software\\rbbench_wrappers";

bool StartsWith(const char* text, const char* prefix) {
  // A null text never matches, and only the prefix's own length is compared, so an empty prefix
  // matches any non-null text.
  return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The function of the extension or global method whose declaration starts so.
RecordFunction Find(const rbhost::Host& host, const char* declaration) {
  // Walks every member and takes the first whose method record's function is the member's own
  // function and whose declaration begins with the prefix; nullptr when none matches.
  for (const rbhost::Member& m : host.Members().All()) {
    // Matching is by prefix, so the callers put a "(" or a space after a name to keep a longer
    // name that starts alike from matching first.
    if (m.method && m.function == m.method->function && StartsWith(m.method->declaration, declaration))
      return m.function;
  }
  return nullptr;
}

// Goes from the class to the property to its getter, and gives nullptr if any step finds nothing.
RecordFunction FindGetter(const rbhost::Host& host, const char* className, const char* property) {
  const ClassRecord* c = host.FindClass(className);
  const PropertyRecord* p = c ? rbhost::FindProperty(*c, property) : nullptr;
  return p ? p->getter : nullptr;
}

// Counts measured calls that gave nil or could not read the registry; any nonzero total fails the
// run once all comparisons are done.
int failures = 0;

// Releases the reference a timed call handed back. Every call measured here should answer
// something, so a nil result counts as a failure instead of passing silently.
void Drop(rbhost::Host& host, HostString s) {
  if (s) host.Release(s);
  else ++failures;
}
void Drop(rbhost::Host& host, HostObject o) {
  if (o) host.Release(o);
  else ++failures;
}

// The host services the plug-ins call, resolved as a plug-in resolves them.
struct Services {
  // These pointers come through the host's resolver under the same service names a plug-in asks
  // for, so the like-for-like side calls exactly what the plug-in calls.
  HostString(RB_CDECL* buildString)(const char*, int32_t);
  void(RB_CDECL* setEncoding)(HostString, uint32_t);
  HostObject(RB_CDECL* folderItemFromPath)(const char*);

  // Resolved once in main, before any timing starts, so that the lookups stay out of the measured
  // calls.
  static Services Resolve() {
    HostResolver resolve = rbhost::Host::Resolver();
    Services s;
    s.buildString = reinterpret_cast<decltype(s.buildString)>(resolve("REALBuildString"));
    s.setEncoding = reinterpret_cast<decltype(s.setEncoding)>(resolve("REALSetStringEncoding"));
    s.folderItemFromPath = reinterpret_cast<decltype(s.folderItemFromPath)>(resolve("FolderItemFromPath"));
    return s;
  }
  // A host string as the frame builds one.
  HostString String(const char* bytes, int32_t length) const {
    // A non-positive length yields nil without calling the host. For example, a failed
    // GetUserNameA gives -1 here, and Drop then counts a failure.
    if (length <= 0) return nullptr;
    HostString s = buildString(bytes, length);
    // The encoding is set only on a string that was actually built, with 0 as its value.
    if (s) setEncoding(s, 0);
    return s;
  }
};

// The text of a string the plug-in returned, released again.
std::string TakeText(rbhost::Host& host, HostString s) {
  // The text is copied out before the release, because the release may end the string's life.
  std::string text = host.Text(s);
  if (s) host.Release(s);
  return text;
}

// The path of a folder item, released again.
std::string TakePath(rbhost::Host& host, HostObject o) {
  std::string path = host.PathOf(o);
  if (o) host.Release(o);
  return path;
}

// A mismatch goes to bench::Fail, but the benchmark carries on, so every comparison is still
// timed.
void ExpectSame(const char* what, const std::string& plugin, const std::string& direct) {
  if (plugin != direct) bench::Fail("%s: the plug-in gave \"%s\", the direct call \"%s\"", what, plugin.c_str(), direct.c_str());
}

// Only the platform IDs 0, 1 and 2 have names; any other gives nullptr.
const char* PlatformName(DWORD platformId) {
  switch (platformId) {
    case 0: return "Win32s";
    case 1: return "Windows";
    case 2: return "Windows NT";
  }
  return nullptr;
}

// For example, platform 2 with major 6 and minor 2 gives "Windows NT 6.2". 64 bytes hold the
// longest name with two numbers.
std::string VersionText(const OSVERSIONINFOA& info) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %ld.%ld", PlatformName(info.dwPlatformId),
                static_cast<long>(info.dwMajorVersion), static_cast<long>(info.dwMinorVersion));
  return text;
}

}  // namespace

// The host lives in the inner block, so it is destroyed before ExitStatus is returned.
int main(int argc, char** argv) {
  bench::ParseArguments(argc, argv);
  {
    rbhost::Host host;
    bench::WatchHost(host);
    // Each DLL is loaded and its calls are counted before the next one. A DLL that will not load
    // ends the run with status 1 before anything is measured.
    for (const char* dll : {"sysinfo_plugin.dll", "special_folders_plugin.dll", "winreg_plugin.dll"}) {
      if (!host.Load(dll)) {
        std::printf("cannot load %s\n", dll);
        return 1;
      }
      bench::CountCallsIn(dll);
    }
    HostObject system = host.SystemObject();
    // Rounds of a few milliseconds each: 2000 calls of what costs well under
    // a microsecond, 200 of what asks the registry or the shell.
    bench::Rounds cheap;
    // Only the number of calls per round is set here; the count of rounds stays at bench::Rounds'
    // own value.
    cheap.callsPerRound = 2000;
    // The slow calls get 11 rounds of 200 calls, a tenth of the cheap calls per round.
    bench::Rounds slow;
    slow.rounds = 11;
    slow.callsPerRound = 200;

    const Services services = Services::Resolve();
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    // The version is read once, untimed, and gives the expected text for OSVersionStr and OSName.
    GetVersionExA(&version);

    // --- sysinfo ---
    auto physicalRAM = reinterpret_cast<SystemIntegerFn>(Find(host, "PhysicalRAM"));
    auto logicalRAM = reinterpret_cast<SystemIntegerFn>(Find(host, "LogicalRAM"));
    auto username = reinterpret_cast<SystemStringFn>(Find(host, "Username"));
    auto computername = reinterpret_cast<SystemStringFn>(Find(host, "Computername"));
    auto osVersionStr = reinterpret_cast<SystemStringFn>(Find(host, "OSVersionStr"));
    auto osName = reinterpret_cast<SystemStringFn>(Find(host, "OSName"));
    MEMORYSTATUS memory{};
    memory.dwLength = sizeof memory;
    GlobalMemoryStatus(&memory);
    // The plug-in's Integer is 32 bits, so the expected value is truncated the same way. For
    // example, 6 GiB (0x180000000) becomes 0x80000000, which is -2147483648.
    if (physicalRAM(system) != static_cast<int32_t>(static_cast<uint32_t>(memory.dwTotalPhys)))
      bench::Fail("PhysicalRAM: %ld, GlobalMemoryStatus %lu", static_cast<long>(physicalRAM(system)),
                  static_cast<unsigned long>(memory.dwTotalPhys));
    if (logicalRAM(system) != static_cast<int32_t>(static_cast<uint32_t>(memory.dwTotalVirtual)))
      bench::Fail("LogicalRAM: %ld, GlobalMemoryStatus %lu", static_cast<long>(logicalRAM(system)),
                  static_cast<unsigned long>(memory.dwTotalVirtual));
    // This is the direct side for both RAM methods. Keep stops the compiler from dropping a result
    // that nothing reads.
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

    // The string results: the bare Win32 call, and the same call with the
    // host string built as the plug-in builds it.
    auto userName = [](char (&name)[256]) {
      // GetUserNameA counts the terminating NUL in `size` on success. For example, "user" gives 5,
      // so the length returned is 4; a failure gives -1.
      DWORD size = sizeof name;
      return GetUserNameA(name, &size) ? static_cast<int32_t>(size) - 1 : -1;
    };
    auto computerName = [](char (&name)[64]) {
      // Capped at 63 for a 64-byte buffer. On success GetComputerNameA's `size` excludes the NUL,
      // so it is used as it is.
      DWORD size = 63;
      return GetComputerNameA(name, &size) ? static_cast<int32_t>(size) : -1;
    };
    {
      char name[256];
      int32_t n = userName(name);
      // A failed or empty name expects empty text from the plug-in.
      ExpectSame("Username", TakeText(host, username(system)), n > 0 ? std::string(name, n) : "");
      char computer[64];
      n = computerName(computer);
      ExpectSame("Computername", TakeText(host, computername(system)), n > 0 ? std::string(computer, n) : "");
      ExpectSame("OSVersionStr", TakeText(host, osVersionStr(system)), VersionText(version));
      ExpectSame("OSName", TakeText(host, osName(system)), PlatformName(version.dwPlatformId));
    }
    // Three sides are timed: the plug-in through its record, the bare Win32 call, and the bare
    // call plus building and releasing a host string, which isolates what the wrapper itself adds.
    bench::PrintLine("sysinfo Username vs GetUserNameA",
                     bench::CompareLikeForLike([&] { Drop(host, username(system)); },
                                               [&] {
                                                 char name[256];
                                                 bench::Keep(userName(name));
                                               },
                                               [&] {
                                                 char name[256];
                                                 // The host string is built and released in the same
                                                 // iteration, just as BASIC would drop the plug-in's
                                                 // result.
                                                 Drop(host, services.String(name, userName(name)));
                                               },
                                               cheap));
    bench::PrintLine("sysinfo Computername vs GetComputerNameA",
                     bench::CompareLikeForLike([&] { Drop(host, computername(system)); },
                                               [&] {
                                                 char name[64];
                                                 bench::Keep(computerName(name));
                                               },
                                               [&] {
                                                 char name[64];
                                                 Drop(host, services.String(name, computerName(name)));
                                               },
                                               slow));
    bench::PrintLine("sysinfo OSVersionStr vs GetVersionExA",
                     bench::CompareLikeForLike([&] { Drop(host, osVersionStr(system)); }, versionEx,
                                               [&] {
                                                 OSVERSIONINFOA info{};
                                                 info.dwOSVersionInfoSize = sizeof info;
                                                 GetVersionExA(&info);
                                                 const std::string text = VersionText(info);
                                                 Drop(host, services.String(text.data(), static_cast<int32_t>(text.size())));
                                               },
                                               cheap));
    bench::PrintLine("sysinfo OSName vs GetVersionExA",
                     bench::CompareLikeForLike([&] { Drop(host, osName(system)); }, versionEx,
                                               [&] {
                                                 OSVERSIONINFOA info{};
                                                 info.dwOSVersionInfoSize = sizeof info;
                                                 GetVersionExA(&info);
                                                 const char* name = PlatformName(info.dwPlatformId);
                                                 Drop(host, services.String(name, static_cast<int32_t>(std::strlen(name))));
                                               },
                                               cheap));

    // --- special folders ---
    auto documents = reinterpret_cast<FolderFn>(Find(host, "DocumentsFolder("));
    // The same special-folder argument is passed here and in the timed call, so the check and the
    // timing cover one case.
    auto windowsFolder = reinterpret_cast<NoArgumentFolderFn>(Find(host, "WindowsFolder "));
    {
      // The buffer is zero-filled so that a failed SHGetFolderPathA leaves an empty expected path
      // rather than stack garbage.
      char path[MAX_PATH] = {};
      SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, path);
      ExpectSame("DocumentsFolder(user)", TakePath(host, documents(-32763)), path);
      char windows[500] = {};
      GetWindowsDirectoryA(windows, sizeof windows);
      ExpectSame("WindowsFolder", TakePath(host, windowsFolder()), windows);
    }
    bench::PrintLine("special folder DocumentsFolder(user) vs SHGetFolderPathA",
                     bench::CompareLikeForLike([&] { Drop(host, documents(-32763)); },
                                               [] {
                                                 char path[MAX_PATH];
                                                 bench::Keep(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, path));
                                               },
                                               [&] {
                                                 char path[MAX_PATH];
                                                 SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, path);
                                                 // The folder item is built from the path through the
                                                 // host service the plug-in resolves, then released.
                                                 Drop(host, services.folderItemFromPath(path));
                                               },
                                               slow));
    bench::PrintLine("special folder WindowsFolder vs GetWindowsDirectoryA",
                     bench::CompareLikeForLike([&] { Drop(host, windowsFolder()); },
                                               [] {
                                                 char path[500] = {};
                                                 bench::Keep(GetWindowsDirectoryA(path, sizeof path));
                                               },
                                               [&] {
                                                 char path[500] = {};
                                                 GetWindowsDirectoryA(path, sizeof path);
                                                 Drop(host, services.folderItemFromPath(path));
                                               },
                                               cheap));

    // --- registry value reads ---
    HKEY key;
    RegCreateKeyExA(HKEY_CURRENT_USER, kBenchKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    const char data[] = "the value of the benchmark";
    // sizeof data counts the NUL, so 27 bytes are stored for 26 characters. A read returns 27,
    // which is why the string sides take size - 1.
    RegSetValueExA(key, "text", 0, REG_SZ, reinterpret_cast<const BYTE*>(data), sizeof data);
    auto getStringValue = reinterpret_cast<PathReadFn>(Find(host, "getStringValue("));
    // This instance, and the two strings below, are made once and reused by every timed call, then
    // released at the end of the block.
    HostObject module = host.NewInstance("RegistryZPX");
    HostString path = host.NewString(std::string("HKEY_CURRENT_USER\\") + kBenchKey);
    HostString name = host.NewString("text");
    ExpectSame("getStringValue by path", TakeText(host, getStringValue(module, path, name)), data);
    // Reads the value through `opened`, building its text as the plug-in
    // does; false when the value cannot be read. Only the like-for-like side
    // (`build`) reads into a buffer from the heap, as the plug-in must: a
    // value's size is known only once asked.
    auto readValue = [&](HKEY opened, bool build) {
      DWORD size = 0;
      // A query without a buffer only asks for the size, as the plug-in must do before it can
      // allocate.
      if (RegQueryValueExA(opened, "text", nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return false;
      if (!build) {
        char buffer[64];
        // The 64-byte stack buffer holds the 27 stored bytes, so the direct side never needs the
        // heap.
        size = sizeof buffer;
        return RegQueryValueExA(opened, "text", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) ==
               ERROR_SUCCESS;
      }
      // The size is at least 1, so a value reported as empty still gets a real allocation.
      frame::ScratchBuffer<BYTE> buffer(size > 0 ? size : 1);
      if (!buffer || RegQueryValueExA(opened, "text", nullptr, nullptr, buffer.get(), &size) != ERROR_SUCCESS)
        return false;
      // The stored NUL is dropped: 27 bytes give a host string of 26.
      Drop(host, services.String(reinterpret_cast<char*>(buffer.get()), static_cast<int32_t>(size) - 1));
      return true;
    };
    bench::Comparison byPath = bench::CompareLikeForLike(
        [&] { Drop(host, getStringValue(module, path, name)); },
        [&] {
          HKEY opened;
          // The direct side opens the whole path in one call. Any failure counts and skips the
          // read, but still leaves a measured iteration.
          if (RegOpenKeyExA(HKEY_CURRENT_USER, kBenchKey, 0, KEY_READ, &opened) != ERROR_SUCCESS) {
            ++failures;
            return;
          }
          if (!readValue(opened, false)) ++failures;
          RegCloseKey(opened);
        },
        [&] {
          // A key path is opened level by level, each level by name from
          // the one before and named by a host string (the root's too), and
          // the value's text built as a host string.
          for (const char* level : {"HKEY_CURRENT_USER", "Software", kBenchKey + std::strlen("Software\\")})
            Drop(host, services.String(level, static_cast<int32_t>(std::strlen(level))));
          HKEY software, opened;
          if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &software) != ERROR_SUCCESS) {
            ++failures;
            return;
          }
          // The pointer skips "Software\" in kBenchKey, so the second open uses only the last
          // level of the path.
          if (RegOpenKeyExA(software, kBenchKey + std::strlen("Software\\"), 0, KEY_READ, &opened) ==
              ERROR_SUCCESS) {
            if (!readValue(opened, true)) ++failures;
            RegCloseKey(opened);
          } else {
            ++failures;
          }
          // Software is closed only after the subkey opened from it, on every path that got past
          // the first open.
          RegCloseKey(software);
        },
        slow);
    bench::PrintLine("registry getStringValue by path vs RegOpenKeyExA + RegQueryValueExA", byPath);
    // The note is printed only when bench::CountCalls() returns zero. The extra cost is the
    // like-for-like side minus the direct side, set against the plug-in's full time.
    if (bench::CountCalls() == 0)
      std::printf("  getStringValue opens each level of its path in turn, as key paths require (a doubled backslash "
                "reopens the current key, every level opened for reading). For this two-level path the "
                "per-level opens and the host strings cost %.3f us of the plug-in's %.3f us\n",
                  byPath.likeMicros - byPath.directMicros, byPath.pluginMicros);
    // A key object is made from the path, and then a value object from the key. Both are reached
    // through the host, unlike the record calls timed above.
    rbhost::Value keyObject = host.Call(module, "Key", {rbhost::Value::RetainString(path)});
    rbhost::Value valueObject = host.Call(keyObject.object(), "ValueItem", {rbhost::Value::RetainString(name)});
    auto asString = reinterpret_cast<StringGetterFn>(FindGetter(host, "RegistryValueZPX", "asString"));
    // The getter's second argument is the property's parameter, 0 here as in the timed call.
    ExpectSame("value asString", TakeText(host, asString(valueObject.object(), 0)), data);
    bench::PrintLine("registry value asString vs RegQueryValueExA",
                     bench::CompareLikeForLike([&] { Drop(host, asString(valueObject.object(), 0)); },
                                               [&] {
                                                 char buffer[64];
                                                 DWORD size = sizeof buffer;
                                                 bench::Keep(RegQueryValueExA(key, "text", nullptr, nullptr,
                                                                              reinterpret_cast<BYTE*>(buffer), &size));
                                               },
                                               [&] {
                                                 // A value object knows its size from when it was
                                                 // made: one read into a buffer of that size from
                                                 // the heap, then the text as a host string.
                                                 DWORD size = sizeof data;
                                                 // The size comes from sizeof data, which the value
                                                 // object would already know, so no size query is
                                                 // made first.
                                                 frame::ScratchBuffer<BYTE> buffer(size);
                                                 if (!buffer || RegQueryValueExA(key, "text", nullptr, nullptr,
                                                                                 buffer.get(), &size) != ERROR_SUCCESS) {
                                                   ++failures;
                                                   return;
                                                 }
                                                 Drop(host, services.String(reinterpret_cast<char*>(buffer.get()),
                                                                            static_cast<int32_t>(size) - 1));
                                               },
                                               slow));
    // Emptying both Values lets go of the value and key objects before the module that made them
    // is released, ahead of the reference check.
    valueObject = rbhost::Value();
    keyObject = rbhost::Value();
    host.Release(module);
    host.Release(path);
    host.Release(name);
    RegCloseKey(key);
    // The key is deleted only after its handle is closed, so the benchmark leaves nothing under
    // HKEY_CURRENT_USER.
    RegDeleteKeyA(HKEY_CURRENT_USER, kBenchKey);

    if (failures != 0) bench::Fail("%d calls answered nothing", failures);
    // Every reference taken from the host during the run must have been released by this point.
    if (host.LiveReferences() != 0) bench::Fail("%d references still held", host.LiveReferences());
  }
  return bench::ExitStatus();
}
