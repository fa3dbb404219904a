// mac_file_plugin: the Macintosh file, volume and Finder services, so that
// one BASIC source compiles and runs on both systems. On Windows every entry
// answers a fixed value at once and touches neither Windows nor the host,
// except launching, which starts the folder item's file as a program.
#include "host_refs.h"
#include "host_strings.h"
#include "launch.h"
#include "plugin_main.h"
#include "records.h"

namespace mac_file {

// Folder item methods; the folder item comes first, then the declared
// parameters. Booleans arrive as words whose low byte alone counts.
static HostObject RB_CDECL CreatorApp(HostObject);
static HostObject RB_CDECL CreatorAppOf(HostObject, HostString creatorCode);
static HostObject RB_CDECL IconFromTC(HostObject, int32_t maxDepth, HostString typeCode, HostString creatorCode);
static HostObject RB_CDECL IconFromTCSized(HostObject, int32_t maxDepth, HostString typeCode,
                                           HostString creatorCode, int32_t size);
static bool RB_CDECL OpenWithApp(HostObject, HostObject app, int32_t inFront);
static bool RB_CDECL IsOnRemoteVolume(HostObject);
static bool RB_CDECL IsEjectableVolume(HostObject);
static int32_t RB_CDECL GetFileFlags(HostObject);
static int32_t RB_CDECL SetFileFlags(HostObject, int32_t flags);
static int32_t RB_CDECL GetFolderFlags(HostObject);
static int32_t RB_CDECL SetFolderFlags(HostObject, int32_t flags);
static int32_t RB_CDECL GetFileAttribute(HostObject);
static bool RB_CDECL IsFileOpen(HostObject);
static bool RB_CDECL IsResourceForkOpen(HostObject);
static int32_t RB_CDECL VolGetFolderItemID(HostObject, int32_t createFileIDs);
static int32_t RB_CDECL ZPXLaunch(HostObject, int32_t inFront);
static int32_t RB_CDECL FinderLabel(HostObject);
static void RB_CDECL SetFinderLabel(HostObject, int32_t label);
static HostString RB_CDECL Comment(HostObject);
static void RB_CDECL SetComment(HostObject, HostString comment);
static void RB_CDECL Launch(HostObject, int32_t inFront);

// Global methods.
static HostObject RB_CDECL VolResolveID(int32_t vRefNum, int32_t id);
static HostObject RB_CDECL VolResolveIDOn(HostObject volume, int32_t id);
static HostObject RB_CDECL NewVolumeFolderitem(int32_t vRefNum);
static HostObject RB_CDECL NewFolderItem(int32_t vRefNum, int32_t parID, HostString name);

// The BASIC surface, in registration order.
static MethodRecord folderItemMethods[] = {
    RB_METHOD(CreatorApp, "CreatorApp as FolderItem"),
    RB_METHOD(CreatorAppOf, "CreatorApp(creatorCode as String) as FolderItem"),
    RB_METHOD(IconFromTC, "IconFromTC(maxDepth as Integer, typeCode as String, creatorCode as String) as Picture"),
    RB_METHOD(IconFromTCSized,
              "IconFromTC(maxDepth as Integer, typeCode as String, creatorCode as String, size as integer) as Picture"),
    RB_METHOD(OpenWithApp, "OpenWithApp(app as FolderItem, inFront as Boolean) as Boolean"),
    RB_METHOD(IsOnRemoteVolume, "IsOnRemoteVolume as Boolean"),
    RB_METHOD(IsEjectableVolume, "IsEjectableVolume as Boolean"),
    RB_METHOD(GetFileFlags, "GetFileFlags as Integer"),
    RB_METHOD(SetFileFlags, "SetFileFlags(flags as Integer) as Integer"),
    RB_METHOD(GetFolderFlags, "GetFolderFlags as Integer"),
    RB_METHOD(SetFolderFlags, "SetFolderFlags(flags as Integer) as Integer"),
    RB_METHOD(GetFileAttribute, "GetFileAttribute as Integer"),
    RB_METHOD(IsFileOpen, "IsFileOpen as Boolean"),
    RB_METHOD(IsResourceForkOpen, "IsResourceForkOpen as Boolean"),
    RB_METHOD(VolGetFolderItemID, "VolGetFolderItemID(createFileIDs as Boolean) as Integer"),
    RB_METHOD(ZPXLaunch, "ZPXLaunch(inFront as Boolean) as boolean"),
    RB_ASSIGNABLE_METHOD(FinderLabel, SetFinderLabel, "FinderLabel as integer"),
    RB_ASSIGNABLE_METHOD(Comment, SetComment, "Comment as String"),
};

static MethodRecord launchMethods[] = {
    RB_METHOD(Launch, "Launch(inFront as Boolean)"),
};

static MethodRecord globalMethods[] = {
    RB_METHOD(VolResolveID, "VolResolveID(vRefNum as Integer, id as Integer) as FolderItem"),
    RB_METHOD(VolResolveIDOn, "VolResolveID(volume as FolderItem, id as Integer) as FolderItem"),
    RB_METHOD(NewVolumeFolderitem, "NewVolumeFolderitem(vRefNum as Integer) as FolderItem"),
    RB_METHOD(NewFolderItem, "NewFolderItem(vRefNum as Integer, parID as Integer, name as String) as FolderItem"),
};

static ClassRecord folderItemExtension = RB_EXTENSION("folderitem", folderItemMethods);

static ClassRecord launchExtension = RB_EXTENSION("folderitem", launchMethods);

// Hosts from 4.5 to 99.0 have Launch of their own; older ones and a host
// that cannot tell its version (0) get ours. NaN compares false both ways.
constexpr double kOwnLaunchFrom = 4.5;
constexpr double kOwnLaunchUpTo = 99.0;

// --- Inert entries: Windows has no such thing ---

static HostObject RB_CDECL CreatorApp(HostObject) { return nullptr; }
static HostObject RB_CDECL CreatorAppOf(HostObject, HostString) { return nullptr; }
static HostObject RB_CDECL IconFromTC(HostObject, int32_t, HostString, HostString) { return nullptr; }
static HostObject RB_CDECL IconFromTCSized(HostObject, int32_t, HostString, HostString, int32_t) { return nullptr; }
static bool RB_CDECL OpenWithApp(HostObject, HostObject, int32_t) { return false; }
static bool RB_CDECL IsOnRemoteVolume(HostObject) { return false; }
static bool RB_CDECL IsEjectableVolume(HostObject) { return false; }
// Flags and attributes: -1, "unknown"; setting them changes nothing.
static int32_t RB_CDECL GetFileFlags(HostObject) { return -1; }
static int32_t RB_CDECL SetFileFlags(HostObject, int32_t) { return -1; }
static int32_t RB_CDECL GetFolderFlags(HostObject) { return -1; }
static int32_t RB_CDECL SetFolderFlags(HostObject, int32_t) { return -1; }
static int32_t RB_CDECL GetFileAttribute(HostObject) { return -1; }
static bool RB_CDECL IsFileOpen(HostObject) { return false; }
static bool RB_CDECL IsResourceForkOpen(HostObject) { return false; }
static int32_t RB_CDECL VolGetFolderItemID(HostObject, int32_t) { return 0; }
// Reads 0 and a nil string; assignments are accepted and dropped.
static int32_t RB_CDECL FinderLabel(HostObject) { return 0; }
static void RB_CDECL SetFinderLabel(HostObject, int32_t) {}
static HostString RB_CDECL Comment(HostObject) { return nullptr; }
static void RB_CDECL SetComment(HostObject, HostString) {}

static HostObject RB_CDECL VolResolveID(int32_t, int32_t) { return nullptr; }
static HostObject RB_CDECL VolResolveIDOn(HostObject, int32_t) { return nullptr; }
static HostObject RB_CDECL NewVolumeFolderitem(int32_t) { return nullptr; }
static HostObject RB_CDECL NewFolderItem(int32_t, int32_t, HostString) { return nullptr; }

// --- Launching ---

constexpr int32_t kNoPath = -1;

// Starts the item's file as a program, hidden whatever `inFront` says.
// Declared Boolean, but answers WinExec's number (above 31 when started) or
// -1 when the host gives no path, as BASIC code written for it expects.
static int32_t RB_CDECL ZPXLaunch(HostObject item, int32_t) {
  frame::HostStringRef path(host::REALpathFromFolderItem(item));
  if (!path) return kNoPath;
  return mac_file::StartProgram(frame::StringText(path.get()));
}

// The same start for hosts without a Launch of their own; failures are silent.
static void RB_CDECL Launch(HostObject item, int32_t inFront) { ZPXLaunch(item, inFront); }

}  // namespace mac_file

void RegisterPluginContents() {
  using namespace mac_file;
  host::REALenterMovies();
  host::PluginRegisterClassExtension(&folderItemExtension);
  const double version = host::REALGetRBVersion();
  if (version < kOwnLaunchFrom || version > kOwnLaunchUpTo) host::PluginRegisterClassExtension(&launchExtension);
  for (auto& m : globalMethods) host::PluginRegisterMethod(&m);
}
