// special_folders_plugin: 130 global folder functions named after the
// Macintosh Folder Manager's folder types, so that one BASIC source asks for
// the same folder on both systems. Ten find a real Windows folder; the rest
// answer nil and touch nothing.
#include <windows.h>

#include "folder_domains.h"
#include "folder_paths.h"
#include "host_services.h"
#include "plugin_main.h"
#include "records.h"

namespace special_folders {

// Declared ahead of the registration table so its records can take these addresses. Each returns a
// folder item or nil; all but the two directory functions take the Folder Manager domain as a
// signed 32-bit value and pass it straight to CsidlFor.
static HostObject RB_CDECL AdminToolsFolder(int32_t domain);
static HostObject RB_CDECL CookiesFolder(int32_t domain);
static HostObject RB_CDECL HistoryFolder(int32_t domain);
static HostObject RB_CDECL InternetCacheFolder(int32_t domain);
// These two take no domain, as their BASIC declarations carry no argument; they read a directory
// through a DirectoryQuery instead of a CSIDL, so the domain table has no rows for them.
static HostObject RB_CDECL WindowsFolder();
static HostObject RB_CDECL WindowsSystemFolder();
static HostObject RB_CDECL ApplicationsFolder(int32_t domain);
static HostObject RB_CDECL DocumentsFolder(int32_t domain);
static HostObject RB_CDECL ApplicationSupportFolder(int32_t domain);
static HostObject RB_CDECL PictureDocumentsFolder(int32_t domain);
// One function stands behind 120 of the 130 records; it ignores its argument, so its definition
// leaves the parameter unnamed.
static HostObject RB_CDECL NoFolder(int32_t domain);

// The BASIC surface, in registration order (numbered as documented).
static MethodRecord globalMethods[] = {
    /*   1 */ RB_METHOD(AdminToolsFolder, "AdminToolsFolder(domain as integer) as folderitem"),
    /*   2 */ RB_METHOD(CookiesFolder, "CookiesFolder(domain as integer) as folderitem"),
    /*   3 */ RB_METHOD(HistoryFolder, "HistoryFolder(domain as integer) as folderitem"),
    /*   4 */ RB_METHOD(InternetCacheFolder, "InternetCacheFolder(domain as integer) as folderitem"),
    /*   5 */ RB_METHOD(WindowsFolder, "WindowsFolder as folderitem"),
    /*   6 */ RB_METHOD(WindowsSystemFolder, "WindowsSystemFolder as folderitem"),
    /*   7 */ RB_METHOD(NoFolder, "SystemFolder(domain as integer) as folderitem"),
    /*   8 */ RB_METHOD(NoFolder, "DesktopFolder(domain as integer) as folderitem"),
    /*   9 */ RB_METHOD(NoFolder, "SystemDesktopFolder(domain as integer) as folderitem"),
    /*  10 */ RB_METHOD(NoFolder, "TrashFolder(domain as integer) as folderitem"),
    /*  11 */ RB_METHOD(NoFolder, "SystemTrashFolder(domain as integer) as folderitem"),
    /*  12 */ RB_METHOD(NoFolder, "WhereToEmptyTrashFolder(domain as integer) as folderitem"),
    /*  13 */ RB_METHOD(NoFolder, "PrintMonitorDocsFolder(domain as integer) as folderitem"),
    /*  14 */ RB_METHOD(NoFolder, "StartupFolder(domain as integer) as folderitem"),
    /*  15 */ RB_METHOD(NoFolder, "ShutdownFolder(domain as integer) as folderitem"),
    /*  16 */ RB_METHOD(NoFolder, "AppleMenuFolder(domain as integer) as folderitem"),
    /*  17 */ RB_METHOD(NoFolder, "ControlPanelFolder(domain as integer) as folderitem"),
    /*  18 */ RB_METHOD(NoFolder, "SystemControlPanelFolder(domain as integer) as folderitem"),
    /*  19 */ RB_METHOD(NoFolder, "ExtensionFolder(domain as integer) as folderitem"),
    /*  20 */ RB_METHOD(NoFolder, "FontsFolder(domain as integer) as folderitem"),
    /*  21 */ RB_METHOD(NoFolder, "PreferencesFolder(domain as integer) as folderitem"),
    /*  22 */ RB_METHOD(NoFolder, "SystemPreferencesFolder(domain as integer) as folderitem"),
    /*  23 */ RB_METHOD(NoFolder, "TemporaryFolder(domain as integer) as folderitem"),
    /*  24 */ RB_METHOD(NoFolder, "ExtensionDisabledFolder(domain as integer) as folderitem"),
    /*  25 */ RB_METHOD(NoFolder, "ControlPanelDisabledFolder(domain as integer) as folderitem"),
    /*  26 */ RB_METHOD(NoFolder, "SystemExtensionDisabledFolder(domain as integer) as folderitem"),
    /*  27 */ RB_METHOD(NoFolder, "StartupItemsDisabledFolder(domain as integer) as folderitem"),
    /*  28 */ RB_METHOD(NoFolder, "ShutdownItemsDisabledFolder(domain as integer) as folderitem"),
    /*  29 */ RB_METHOD(ApplicationsFolder, "ApplicationsFolder(domain as integer) as folderitem"),
    /*  30 */ RB_METHOD(DocumentsFolder, "DocumentsFolder(domain as integer) as folderitem"),
    /*  31 */ RB_METHOD(NoFolder, "VolumeRootFolder(domain as integer) as folderitem"),
    /*  32 */ RB_METHOD(NoFolder, "ChewableItemsFolder(domain as integer) as folderitem"),
    /*  33 */ RB_METHOD(ApplicationSupportFolder, "ApplicationSupportFolder(domain as integer) as folderitem"),
    /*  34 */ RB_METHOD(NoFolder, "TextEncodingsFolder(domain as integer) as folderitem"),
    /*  35 */ RB_METHOD(NoFolder, "StationeryFolder(domain as integer) as folderitem"),
    /*  36 */ RB_METHOD(NoFolder, "OpenDocFolder(domain as integer) as folderitem"),
    /*  37 */ RB_METHOD(NoFolder, "OpenDocShellPlugInsFolder(domain as integer) as folderitem"),
    /*  38 */ RB_METHOD(NoFolder, "EditorsFolder(domain as integer) as folderitem"),
    /*  39 */ RB_METHOD(NoFolder, "OpenDocEditorsFolder(domain as integer) as folderitem"),
    /*  40 */ RB_METHOD(NoFolder, "OpenDocLibrariesFolder(domain as integer) as folderitem"),
    /*  41 */ RB_METHOD(NoFolder, "GenEditorsFolder(domain as integer) as folderitem"),
    /*  42 */ RB_METHOD(NoFolder, "HelpFolder(domain as integer) as folderitem"),
    /*  43 */ RB_METHOD(NoFolder, "InternetPlugInFolder(domain as integer) as folderitem"),
    /*  44 */ RB_METHOD(NoFolder, "ModemScriptsFolder(domain as integer) as folderitem"),
    /*  45 */ RB_METHOD(NoFolder, "PrinterDescriptionFolder(domain as integer) as folderitem"),
    /*  46 */ RB_METHOD(NoFolder, "PrinterDriverFolder(domain as integer) as folderitem"),
    /*  47 */ RB_METHOD(NoFolder, "ScriptingAdditionsFolder(domain as integer) as folderitem"),
    /*  48 */ RB_METHOD(NoFolder, "SharedLibrariesFolder(domain as integer) as folderitem"),
    /*  49 */ RB_METHOD(NoFolder, "VoicesFolder(domain as integer) as folderitem"),
    /*  50 */ RB_METHOD(NoFolder, "ControlStripModulesFolder(domain as integer) as folderitem"),
    /*  51 */ RB_METHOD(NoFolder, "AssistantsFolder(domain as integer) as folderitem"),
    /*  52 */ RB_METHOD(NoFolder, "UtilitiesFolder(domain as integer) as folderitem"),
    /*  53 */ RB_METHOD(NoFolder, "AppleExtrasFolder(domain as integer) as folderitem"),
    /*  54 */ RB_METHOD(NoFolder, "ContextualMenuItemsFolder(domain as integer) as folderitem"),
    /*  55 */ RB_METHOD(NoFolder, "MacOSReadMesFolder(domain as integer) as folderitem"),
    /*  56 */ RB_METHOD(NoFolder, "ALMModulesFolder(domain as integer) as folderitem"),
    /*  57 */ RB_METHOD(NoFolder, "ALMPreferencesFolder(domain as integer) as folderitem"),
    /*  58 */ RB_METHOD(NoFolder, "ALMLocationsFolder(domain as integer) as folderitem"),
    /*  59 */ RB_METHOD(NoFolder, "ColorSyncProfilesFolder(domain as integer) as folderitem"),
    /*  60 */ RB_METHOD(NoFolder, "ThemesFolder(domain as integer) as folderitem"),
    /*  61 */ RB_METHOD(NoFolder, "FavoritesFolder(domain as integer) as folderitem"),
    /*  62 */ RB_METHOD(NoFolder, "InternetFolder(domain as integer) as folderitem"),
    /*  63 */ RB_METHOD(NoFolder, "AppearanceFolder(domain as integer) as folderitem"),
    /*  64 */ RB_METHOD(NoFolder, "SoundSetsFolder(domain as integer) as folderitem"),
    /*  65 */ RB_METHOD(NoFolder, "DesktopPicturesFolder(domain as integer) as folderitem"),
    /*  66 */ RB_METHOD(NoFolder, "InternetSearchSitesFolder(domain as integer) as folderitem"),
    /*  67 */ RB_METHOD(NoFolder, "FindSupportFolder(domain as integer) as folderitem"),
    /*  68 */ RB_METHOD(NoFolder, "FindByContentFolder(domain as integer) as folderitem"),
    /*  69 */ RB_METHOD(NoFolder, "InstallerLogsFolder(domain as integer) as folderitem"),
    /*  70 */ RB_METHOD(NoFolder, "ScriptsFolder(domain as integer) as folderitem"),
    /*  71 */ RB_METHOD(NoFolder, "FolderActionsFolder(domain as integer) as folderitem"),
    /*  72 */ RB_METHOD(NoFolder, "LauncherItemsFolder(domain as integer) as folderitem"),
    /*  73 */ RB_METHOD(NoFolder, "RecentApplicationsFolder(domain as integer) as folderitem"),
    /*  74 */ RB_METHOD(NoFolder, "RecentDocumentsFolder(domain as integer) as folderitem"),
    /*  75 */ RB_METHOD(NoFolder, "RecentServersFolder(domain as integer) as folderitem"),
    /*  76 */ RB_METHOD(NoFolder, "SpeakableItemsFolder(domain as integer) as folderitem"),
    /*  77 */ RB_METHOD(NoFolder, "KeychainFolder(domain as integer) as folderitem"),
    /*  78 */ RB_METHOD(NoFolder, "QuickTimeExtensionsFolder(domain as integer) as folderitem"),
    /*  79 */ RB_METHOD(NoFolder, "DisplayExtensionsFolder(domain as integer) as folderitem"),
    /*  80 */ RB_METHOD(NoFolder, "MultiprocessingFolder(domain as integer) as folderitem"),
    /*  81 */ RB_METHOD(NoFolder, "PrintingPlugInsFolder(domain as integer) as folderitem"),
    /*  82 */ RB_METHOD(NoFolder, "DomainTopLevelFolder(domain as integer) as folderitem"),
    /*  83 */ RB_METHOD(NoFolder, "DomainLibraryFolder(domain as integer) as folderitem"),
    /*  84 */ RB_METHOD(NoFolder, "ColorSyncFolder(domain as integer) as folderitem"),
    /*  85 */ RB_METHOD(NoFolder, "ColorSyncCMMFolder(domain as integer) as folderitem"),
    /*  86 */ RB_METHOD(NoFolder, "ColorSyncScriptingFolder(domain as integer) as folderitem"),
    /*  87 */ RB_METHOD(NoFolder, "PrintersFolder(domain as integer) as folderitem"),
    /*  88 */ RB_METHOD(NoFolder, "SpeechFolder(domain as integer) as folderitem"),
    /*  89 */ RB_METHOD(NoFolder, "CarbonLibraryFolder(domain as integer) as folderitem"),
    /*  90 */ RB_METHOD(NoFolder, "DocumentationFolder(domain as integer) as folderitem"),
    /*  91 */ RB_METHOD(NoFolder, "DeveloperDocsFolder(domain as integer) as folderitem"),
    /*  92 */ RB_METHOD(NoFolder, "DeveloperHelpFolder(domain as integer) as folderitem"),
    /*  93 */ RB_METHOD(NoFolder, "ISSDownloadsFolder(domain as integer) as folderitem"),
    /*  94 */ RB_METHOD(NoFolder, "UserSpecificTmpFolder(domain as integer) as folderitem"),
    /*  95 */ RB_METHOD(NoFolder, "CachedDataFolder(domain as integer) as folderitem"),
    /*  96 */ RB_METHOD(NoFolder, "FrameworksFolder(domain as integer) as folderitem"),
    /*  97 */ RB_METHOD(NoFolder, "PrivateFrameworksFolder(domain as integer) as folderitem"),
    /*  98 */ RB_METHOD(NoFolder, "ClassicDesktopFolder(domain as integer) as folderitem"),
    /*  99 */ RB_METHOD(NoFolder, "DeveloperFolder(domain as integer) as folderitem"),
    /* 100 */ RB_METHOD(NoFolder, "SystemSoundsFolder(domain as integer) as folderitem"),
    /* 101 */ RB_METHOD(NoFolder, "ComponentsFolder(domain as integer) as folderitem"),
    /* 102 */ RB_METHOD(NoFolder, "QuickTimeComponentsFolder(domain as integer) as folderitem"),
    /* 103 */ RB_METHOD(NoFolder, "CoreServicesFolder(domain as integer) as folderitem"),
    /* 104 */ RB_METHOD(PictureDocumentsFolder, "PictureDocumentsFolder(domain as integer) as folderitem"),
    /* 105 */ RB_METHOD(NoFolder, "MovieDocumentsFolder(domain as integer) as folderitem"),
    /* 106 */ RB_METHOD(NoFolder, "MusicDocumentsFolder(domain as integer) as folderitem"),
    /* 107 */ RB_METHOD(NoFolder, "InternetSitesFolder(domain as integer) as folderitem"),
    /* 108 */ RB_METHOD(NoFolder, "PublicFolder(domain as integer) as folderitem"),
    /* 109 */ RB_METHOD(NoFolder, "AudioSupportFolder(domain as integer) as folderitem"),
    /* 110 */ RB_METHOD(NoFolder, "AudioSoundsFolder(domain as integer) as folderitem"),
    /* 111 */ RB_METHOD(NoFolder, "AudioSoundBanksFolder(domain as integer) as folderitem"),
    /* 112 */ RB_METHOD(NoFolder, "AudioAlertSoundsFolder(domain as integer) as folderitem"),
    /* 113 */ RB_METHOD(NoFolder, "AudioPlugInsFolder(domain as integer) as folderitem"),
    /* 114 */ RB_METHOD(NoFolder, "AudioComponentsFolder(domain as integer) as folderitem"),
    /* 115 */ RB_METHOD(NoFolder, "KernelExtensionsFolder(domain as integer) as folderitem"),
    /* 116 */ RB_METHOD(NoFolder, "DirectoryServicesFolder(domain as integer) as folderitem"),
    /* 117 */ RB_METHOD(NoFolder, "DirectoryServicesPlugInsFolder(domain as integer) as folderitem"),
    /* 118 */ RB_METHOD(NoFolder, "InstallerReceiptsFolder(domain as integer) as folderitem"),
    /* 119 */ RB_METHOD(NoFolder, "FileSystemSupportFolder(domain as integer) as folderitem"),
    /* 120 */ RB_METHOD(NoFolder, "AppleShareSupportFolder(domain as integer) as folderitem"),
    /* 121 */ RB_METHOD(NoFolder, "AppleShareAuthenticationFolder(domain as integer) as folderitem"),
    /* 122 */ RB_METHOD(NoFolder, "MIDIDriversFolder(domain as integer) as folderitem"),
    /* 123 */ RB_METHOD(NoFolder, "LocalesFolder(domain as integer) as folderitem"),
    /* 124 */ RB_METHOD(NoFolder, "FindByContentPluginsFolder(domain as integer) as folderitem"),
    /* 125 */ RB_METHOD(NoFolder, "UsersFolder(domain as integer) as folderitem"),
    /* 126 */ RB_METHOD(NoFolder, "CurrentUserFolder(domain as integer) as folderitem"),
    /* 127 */ RB_METHOD(NoFolder, "CurrentUserRemoteFolderLocation(domain as integer) as folderitem"),
    /* 128 */ RB_METHOD(NoFolder, "CurrentUserRemoteFolder(domain as integer) as folderitem"),
    /* 129 */ RB_METHOD(NoFolder, "SharedUserDataFolder(domain as integer) as folderitem"),
    /* 130 */ RB_METHOD(NoFolder, "VolumeSettingsFolder(domain as integer) as folderitem"),
};
// CountOf is evaluated at compile time, so adding or dropping a record without keeping the total
// at 130 stops the build. Ten distinct folder functions plus 120 NoFolder records make the 130,
// and the numbered comments in the table count the same rows.
static_assert(frame::CountOf(globalMethods) == 130, "130 folder functions");

// A folder item for the shell folder `csidl`; nil for kNoCsidl, for a folder
// that does not exist (it is not created), or without "FolderItemFromPath".
static HostObject CsidlFolderItem(int csidl) {
  // CsidlFor answers kNoCsidl both for a domain it does not map and for a table cell with no
  // folder. Both cases end here as nil, before any call into Windows or the host.
  if (csidl == special_folders::kNoCsidl) return nullptr;
  // The size must be MAX_PATH because ShellFolderPath takes a reference to an array of exactly
  // that size; a buffer of another size is rejected at compile time.
  char path[MAX_PATH];
  // Nothing is cached between calls, so each call sees the shell's current answer for the folder.
  if (!special_folders::ShellFolderPath(csidl, path)) return nullptr;
  // The NUL-terminated text from SHGetFolderPathA goes to the host as it stands, with nothing
  // appended. The host's answer, nil included, is returned unchanged.
  return host::FolderItemFromPath(path);
}

// A folder item for the Windows or system directory, the path exactly as
// Windows gives it; nil when the query fails.
static HostObject DirectoryItem(special_folders::DirectoryQuery query) {
  // 500 is the limit DirectoryPath checks against. When the buffer is too small, Windows reports
  // the size it needs, say 520; 520 is not below 500, so the query is refused and the answer is
  // nil.
  char path[special_folders::kDirectoryBufferSize];
  // DirectoryPath zeroes the whole buffer before the query, so a successful path is NUL-terminated
  // within it; after a failure nothing reaches the host.
  if (!special_folders::DirectoryPath(query, path)) return nullptr;
  // Unlike the CSIDL path, there is no sentinel to test first, so every call reaches Windows.
  return host::FolderItemFromPath(path);
}

static HostObject RB_CDECL AdminToolsFolder(int32_t domain) {
  // Traced: domain -32763 (user) gives CSIDL_ADMINTOOLS and -32766 (system) gives
  // CSIDL_COMMON_ADMINTOOLS. Domain -32765 (local) finds kNoCsidl in its row, so the answer is nil
  // with no call to Windows.
  return CsidlFolderItem(CsidlFor(ShellFolder::AdminTools, domain));
}

static HostObject RB_CDECL CookiesFolder(int32_t domain) {
  // Only the user domain has a cookies folder in the table. CsidlFor(Cookies, -32763) is
  // CSIDL_COOKIES, while -32766, -32765 or any other value give kNoCsidl and nil.
  return CsidlFolderItem(CsidlFor(ShellFolder::Cookies, domain));
}

static HostObject RB_CDECL HistoryFolder(int32_t domain) {
  // Same shape as cookies: the user domain reaches CSIDL_HISTORY, and every other domain answers
  // nil without asking Windows.
  return CsidlFolderItem(CsidlFor(ShellFolder::History, domain));
}

static HostObject RB_CDECL InternetCacheFolder(int32_t domain) {
  // User domain only: -32763 gives CSIDL_INTERNET_CACHE, while the local and system columns of the
  // row hold kNoCsidl and give nil.
  return CsidlFolderItem(CsidlFor(ShellFolder::InternetCache, domain));
}

// No CSIDL is involved. The answer depends only on whether GetWindowsDirectoryA fills the 500-byte
// buffer, and it is nil when the call reports 0 or a length of 500 or more.
static HostObject RB_CDECL WindowsFolder() { return DirectoryItem(GetWindowsDirectoryA); }

// Shares DirectoryItem with WindowsFolder; only the query differs. GetSystemDirectoryA has the
// DirectoryQuery signature, so it is passed directly.
static HostObject RB_CDECL WindowsSystemFolder() { return DirectoryItem(GetSystemDirectoryA); }

// Program files: the system domain only.
static HostObject RB_CDECL ApplicationsFolder(int32_t domain) {
  // Traced: -32766 gives CSIDL_PROGRAM_FILES. Domain -32763 finds kNoCsidl in the user column, so
  // a user-domain request answers nil.
  return CsidlFolderItem(CsidlFor(ShellFolder::Applications, domain));
}

static HostObject RB_CDECL DocumentsFolder(int32_t domain) {
  // User domain -32763 gives CSIDL_PERSONAL and system -32766 gives CSIDL_COMMON_DOCUMENTS. Domain
  // -32765 has no entry and answers nil.
  return CsidlFolderItem(CsidlFor(ShellFolder::Documents, domain));
}

// The one function that knows the local domain (non-roaming application data).
static HostObject RB_CDECL ApplicationSupportFolder(int32_t domain) {
  // All three columns are filled here: -32763 gives CSIDL_APPDATA, -32765 gives
  // CSIDL_LOCAL_APPDATA and -32766 gives CSIDL_COMMON_APPDATA. Any other value, say 0, falls to
  // the default of CsidlFor and answers nil.
  return CsidlFolderItem(CsidlFor(ShellFolder::ApplicationSupport, domain));
}

static HostObject RB_CDECL PictureDocumentsFolder(int32_t domain) {
  // User domain only, CSIDL_MYPICTURES. The system domain answers nil because the table's system
  // column for this row holds kNoCsidl.
  return CsidlFolderItem(CsidlFor(ShellFolder::PictureDocuments, domain));
}

// Every folder type Windows has no counterpart for: nil, whatever the domain,
// with no call to Windows or the host.
static HostObject RB_CDECL NoFolder(int32_t) { return nullptr; }

}  // namespace special_folders

// Hands every record to the host in table order. 120 of the records carry the same NoFolder
// address and differ only in their declaration strings.
void RegisterPluginContents() {
  using namespace special_folders;
  // The loop binds each record by reference, so the host receives the address of the element in
  // the static table, which lives as long as the module. Iterating by value would pass the address
  // of a loop copy that ends with each step.
  for (auto& method : globalMethods) host::PluginRegisterMethod(&method);
}
