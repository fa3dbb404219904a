// sysinfo_plugin: six methods on the host's system object. Each asks Windows
// afresh and returns an integer or a new host string (nil on failure).
#include <windows.h>

#include "host_strings.h"
#include "plugin_main.h"
#include "records.h"
#include "sysinfo_text.h"

using frame::kEncodingDefault;

namespace sysinfo {

static int32_t RB_CDECL PhysicalRAM(HostObject);
static int32_t RB_CDECL LogicalRAM(HostObject);
static HostString RB_CDECL Username(HostObject);
static HostString RB_CDECL Computername(HostObject);
static HostString RB_CDECL OSVersionStr(HostObject);
static HostString RB_CDECL OSName(HostObject);

// The BASIC surface, in registration order.
static MethodRecord systemMethods[] = {
    RB_METHOD(PhysicalRAM, "PhysicalRAM as integer"),
    RB_METHOD(LogicalRAM, "LogicalRAM as integer"),
    RB_METHOD(Username, "Username as string"),
    RB_METHOD(Computername, "Computername as string"),
    RB_METHOD(OSVersionStr, "OSVersionStr as string"),
    RB_METHOD(OSName, "OSName as string"),
};

static ClassRecord systemExtension = RB_EXTENSION("systemclass", systemMethods);

// Total physical memory in bytes, read as a signed word (2 GB and more is negative).
static int32_t RB_CDECL PhysicalRAM(HostObject) {
  MEMORYSTATUS status{};
  status.dwLength = sizeof status;
  GlobalMemoryStatus(&status);
  return sysinfo::SignedWord(status.dwTotalPhys);
}

// The process's user-mode address space in bytes, read as a signed word.
static int32_t RB_CDECL LogicalRAM(HostObject) {
  MEMORYSTATUS status{};
  status.dwLength = sizeof status;
  GlobalMemoryStatus(&status);
  return sysinfo::SignedWord(status.dwTotalVirtual);
}

// The calling thread's user name; nil when Windows cannot tell it.
static HostString RB_CDECL Username(HostObject) {
  char name[256];
  DWORD size = sizeof name;
  if (!GetUserNameA(name, &size)) return nullptr;
  // The count includes the terminating NUL.
  return frame::StringFromBytes(name, static_cast<int32_t>(size) - 1, kEncodingDefault);
}

// The NetBIOS computer name; nil on failure or when empty.
static HostString RB_CDECL Computername(HostObject) {
  char name[64] = {};
  DWORD size = 63;
  if (!GetComputerNameA(name, &size)) return nullptr;
  return frame::StringFromBytes(name, static_cast<int32_t>(size), kEncodingDefault);
}

static bool GetVersionInfo(OSVERSIONINFOA* info) {
  *info = OSVERSIONINFOA{};
  info->dwOSVersionInfoSize = sizeof *info;
  return GetVersionExA(info) != 0;
}

// Family name, a blank, major.minor ("Windows NT 6.1").
static HostString RB_CDECL OSVersionStr(HostObject) {
  OSVERSIONINFOA info;
  if (!GetVersionInfo(&info)) return nullptr;
  char text[sysinfo::kVersionTextSize];
  sysinfo::FormatVersionText(text, info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
  return frame::StringFromText(text, kEncodingDefault);
}

// "Win32s", "Windows" or "Windows NT"; nil for any other platform.
static HostString RB_CDECL OSName(HostObject) {
  OSVERSIONINFOA info;
  if (!GetVersionInfo(&info)) return nullptr;
  return frame::StringFromText(sysinfo::PlatformName(info.dwPlatformId), kEncodingDefault);
}

}  // namespace sysinfo

void RegisterPluginContents() { host::PluginRegisterClassExtension(&sysinfo::systemExtension); }
