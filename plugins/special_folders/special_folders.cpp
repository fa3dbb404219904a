// special_folders_plugin: 130 global folder functions named after the
// Macintosh Folder Manager's folder types, so that one BASIC source asks for
// the same folder on both systems. Ten find a real Windows folder; the rest
// answer nil and touch nothing.
#include <windows.h>

#include "folder_domains.h"
#include "folder_paths.h"
#include "host_services.h"
#include "plugin_main.h"

using special_folders::CsidlFor;
using special_folders::ShellFolder;

static HostObject RB_CDECL AdminToolsFolder(int32_t domain);
static HostObject RB_CDECL CookiesFolder(int32_t domain);
static HostObject RB_CDECL HistoryFolder(int32_t domain);
static HostObject RB_CDECL InternetCacheFolder(int32_t domain);
static HostObject RB_CDECL WindowsFolder();
static HostObject RB_CDECL WindowsSystemFolder();
static HostObject RB_CDECL ApplicationsFolder(int32_t domain);
static HostObject RB_CDECL DocumentsFolder(int32_t domain);
static HostObject RB_CDECL ApplicationSupportFolder(int32_t domain);
static HostObject RB_CDECL PictureDocumentsFolder(int32_t domain);
static HostObject RB_CDECL NoFolder(int32_t domain);

// The BASIC surface, in registration order (numbered as documented).
static MethodRecord globalMethods[] = {
    /*   1 */ {RB_FUNCTION(AdminToolsFolder), nullptr, "AdminToolsFolder(domain as integer) as folderitem"},
    /*   2 */ {RB_FUNCTION(CookiesFolder), nullptr, "CookiesFolder(domain as integer) as folderitem"},
    /*   3 */ {RB_FUNCTION(HistoryFolder), nullptr, "HistoryFolder(domain as integer) as folderitem"},
    /*   4 */ {RB_FUNCTION(InternetCacheFolder), nullptr, "InternetCacheFolder(domain as integer) as folderitem"},
    /*   5 */ {RB_FUNCTION(WindowsFolder), nullptr, "WindowsFolder as folderitem"},
    /*   6 */ {RB_FUNCTION(WindowsSystemFolder), nullptr, "WindowsSystemFolder as folderitem"},
    /*   7 */ {RB_FUNCTION(NoFolder), nullptr, "SystemFolder(domain as integer) as folderitem"},
    /*   8 */ {RB_FUNCTION(NoFolder), nullptr, "DesktopFolder(domain as integer) as folderitem"},
    /*   9 */ {RB_FUNCTION(NoFolder), nullptr, "SystemDesktopFolder(domain as integer) as folderitem"},
    /*  10 */ {RB_FUNCTION(NoFolder), nullptr, "TrashFolder(domain as integer) as folderitem"},
    /*  11 */ {RB_FUNCTION(NoFolder), nullptr, "SystemTrashFolder(domain as integer) as folderitem"},
    /*  12 */ {RB_FUNCTION(NoFolder), nullptr, "WhereToEmptyTrashFolder(domain as integer) as folderitem"},
    /*  13 */ {RB_FUNCTION(NoFolder), nullptr, "PrintMonitorDocsFolder(domain as integer) as folderitem"},
    /*  14 */ {RB_FUNCTION(NoFolder), nullptr, "StartupFolder(domain as integer) as folderitem"},
    /*  15 */ {RB_FUNCTION(NoFolder), nullptr, "ShutdownFolder(domain as integer) as folderitem"},
    /*  16 */ {RB_FUNCTION(NoFolder), nullptr, "AppleMenuFolder(domain as integer) as folderitem"},
    /*  17 */ {RB_FUNCTION(NoFolder), nullptr, "ControlPanelFolder(domain as integer) as folderitem"},
    /*  18 */ {RB_FUNCTION(NoFolder), nullptr, "SystemControlPanelFolder(domain as integer) as folderitem"},
    /*  19 */ {RB_FUNCTION(NoFolder), nullptr, "ExtensionFolder(domain as integer) as folderitem"},
    /*  20 */ {RB_FUNCTION(NoFolder), nullptr, "FontsFolder(domain as integer) as folderitem"},
    /*  21 */ {RB_FUNCTION(NoFolder), nullptr, "PreferencesFolder(domain as integer) as folderitem"},
    /*  22 */ {RB_FUNCTION(NoFolder), nullptr, "SystemPreferencesFolder(domain as integer) as folderitem"},
    /*  23 */ {RB_FUNCTION(NoFolder), nullptr, "TemporaryFolder(domain as integer) as folderitem"},
    /*  24 */ {RB_FUNCTION(NoFolder), nullptr, "ExtensionDisabledFolder(domain as integer) as folderitem"},
    /*  25 */ {RB_FUNCTION(NoFolder), nullptr, "ControlPanelDisabledFolder(domain as integer) as folderitem"},
    /*  26 */ {RB_FUNCTION(NoFolder), nullptr, "SystemExtensionDisabledFolder(domain as integer) as folderitem"},
    /*  27 */ {RB_FUNCTION(NoFolder), nullptr, "StartupItemsDisabledFolder(domain as integer) as folderitem"},
    /*  28 */ {RB_FUNCTION(NoFolder), nullptr, "ShutdownItemsDisabledFolder(domain as integer) as folderitem"},
    /*  29 */ {RB_FUNCTION(ApplicationsFolder), nullptr, "ApplicationsFolder(domain as integer) as folderitem"},
    /*  30 */ {RB_FUNCTION(DocumentsFolder), nullptr, "DocumentsFolder(domain as integer) as folderitem"},
    /*  31 */ {RB_FUNCTION(NoFolder), nullptr, "VolumeRootFolder(domain as integer) as folderitem"},
    /*  32 */ {RB_FUNCTION(NoFolder), nullptr, "ChewableItemsFolder(domain as integer) as folderitem"},
    /*  33 */ {RB_FUNCTION(ApplicationSupportFolder), nullptr, "ApplicationSupportFolder(domain as integer) as folderitem"},
    /*  34 */ {RB_FUNCTION(NoFolder), nullptr, "TextEncodingsFolder(domain as integer) as folderitem"},
    /*  35 */ {RB_FUNCTION(NoFolder), nullptr, "StationeryFolder(domain as integer) as folderitem"},
    /*  36 */ {RB_FUNCTION(NoFolder), nullptr, "OpenDocFolder(domain as integer) as folderitem"},
    /*  37 */ {RB_FUNCTION(NoFolder), nullptr, "OpenDocShellPlugInsFolder(domain as integer) as folderitem"},
    /*  38 */ {RB_FUNCTION(NoFolder), nullptr, "EditorsFolder(domain as integer) as folderitem"},
    /*  39 */ {RB_FUNCTION(NoFolder), nullptr, "OpenDocEditorsFolder(domain as integer) as folderitem"},
    /*  40 */ {RB_FUNCTION(NoFolder), nullptr, "OpenDocLibrariesFolder(domain as integer) as folderitem"},
    /*  41 */ {RB_FUNCTION(NoFolder), nullptr, "GenEditorsFolder(domain as integer) as folderitem"},
    /*  42 */ {RB_FUNCTION(NoFolder), nullptr, "HelpFolder(domain as integer) as folderitem"},
    /*  43 */ {RB_FUNCTION(NoFolder), nullptr, "InternetPlugInFolder(domain as integer) as folderitem"},
    /*  44 */ {RB_FUNCTION(NoFolder), nullptr, "ModemScriptsFolder(domain as integer) as folderitem"},
    /*  45 */ {RB_FUNCTION(NoFolder), nullptr, "PrinterDescriptionFolder(domain as integer) as folderitem"},
    /*  46 */ {RB_FUNCTION(NoFolder), nullptr, "PrinterDriverFolder(domain as integer) as folderitem"},
    /*  47 */ {RB_FUNCTION(NoFolder), nullptr, "ScriptingAdditionsFolder(domain as integer) as folderitem"},
    /*  48 */ {RB_FUNCTION(NoFolder), nullptr, "SharedLibrariesFolder(domain as integer) as folderitem"},
    /*  49 */ {RB_FUNCTION(NoFolder), nullptr, "VoicesFolder(domain as integer) as folderitem"},
    /*  50 */ {RB_FUNCTION(NoFolder), nullptr, "ControlStripModulesFolder(domain as integer) as folderitem"},
    /*  51 */ {RB_FUNCTION(NoFolder), nullptr, "AssistantsFolder(domain as integer) as folderitem"},
    /*  52 */ {RB_FUNCTION(NoFolder), nullptr, "UtilitiesFolder(domain as integer) as folderitem"},
    /*  53 */ {RB_FUNCTION(NoFolder), nullptr, "AppleExtrasFolder(domain as integer) as folderitem"},
    /*  54 */ {RB_FUNCTION(NoFolder), nullptr, "ContextualMenuItemsFolder(domain as integer) as folderitem"},
    /*  55 */ {RB_FUNCTION(NoFolder), nullptr, "MacOSReadMesFolder(domain as integer) as folderitem"},
    /*  56 */ {RB_FUNCTION(NoFolder), nullptr, "ALMModulesFolder(domain as integer) as folderitem"},
    /*  57 */ {RB_FUNCTION(NoFolder), nullptr, "ALMPreferencesFolder(domain as integer) as folderitem"},
    /*  58 */ {RB_FUNCTION(NoFolder), nullptr, "ALMLocationsFolder(domain as integer) as folderitem"},
    /*  59 */ {RB_FUNCTION(NoFolder), nullptr, "ColorSyncProfilesFolder(domain as integer) as folderitem"},
    /*  60 */ {RB_FUNCTION(NoFolder), nullptr, "ThemesFolder(domain as integer) as folderitem"},
    /*  61 */ {RB_FUNCTION(NoFolder), nullptr, "FavoritesFolder(domain as integer) as folderitem"},
    /*  62 */ {RB_FUNCTION(NoFolder), nullptr, "InternetFolder(domain as integer) as folderitem"},
    /*  63 */ {RB_FUNCTION(NoFolder), nullptr, "AppearanceFolder(domain as integer) as folderitem"},
    /*  64 */ {RB_FUNCTION(NoFolder), nullptr, "SoundSetsFolder(domain as integer) as folderitem"},
    /*  65 */ {RB_FUNCTION(NoFolder), nullptr, "DesktopPicturesFolder(domain as integer) as folderitem"},
    /*  66 */ {RB_FUNCTION(NoFolder), nullptr, "InternetSearchSitesFolder(domain as integer) as folderitem"},
    /*  67 */ {RB_FUNCTION(NoFolder), nullptr, "FindSupportFolder(domain as integer) as folderitem"},
    /*  68 */ {RB_FUNCTION(NoFolder), nullptr, "FindByContentFolder(domain as integer) as folderitem"},
    /*  69 */ {RB_FUNCTION(NoFolder), nullptr, "InstallerLogsFolder(domain as integer) as folderitem"},
    /*  70 */ {RB_FUNCTION(NoFolder), nullptr, "ScriptsFolder(domain as integer) as folderitem"},
    /*  71 */ {RB_FUNCTION(NoFolder), nullptr, "FolderActionsFolder(domain as integer) as folderitem"},
    /*  72 */ {RB_FUNCTION(NoFolder), nullptr, "LauncherItemsFolder(domain as integer) as folderitem"},
    /*  73 */ {RB_FUNCTION(NoFolder), nullptr, "RecentApplicationsFolder(domain as integer) as folderitem"},
    /*  74 */ {RB_FUNCTION(NoFolder), nullptr, "RecentDocumentsFolder(domain as integer) as folderitem"},
    /*  75 */ {RB_FUNCTION(NoFolder), nullptr, "RecentServersFolder(domain as integer) as folderitem"},
    /*  76 */ {RB_FUNCTION(NoFolder), nullptr, "SpeakableItemsFolder(domain as integer) as folderitem"},
    /*  77 */ {RB_FUNCTION(NoFolder), nullptr, "KeychainFolder(domain as integer) as folderitem"},
    /*  78 */ {RB_FUNCTION(NoFolder), nullptr, "QuickTimeExtensionsFolder(domain as integer) as folderitem"},
    /*  79 */ {RB_FUNCTION(NoFolder), nullptr, "DisplayExtensionsFolder(domain as integer) as folderitem"},
    /*  80 */ {RB_FUNCTION(NoFolder), nullptr, "MultiprocessingFolder(domain as integer) as folderitem"},
    /*  81 */ {RB_FUNCTION(NoFolder), nullptr, "PrintingPlugInsFolder(domain as integer) as folderitem"},
    /*  82 */ {RB_FUNCTION(NoFolder), nullptr, "DomainTopLevelFolder(domain as integer) as folderitem"},
    /*  83 */ {RB_FUNCTION(NoFolder), nullptr, "DomainLibraryFolder(domain as integer) as folderitem"},
    /*  84 */ {RB_FUNCTION(NoFolder), nullptr, "ColorSyncFolder(domain as integer) as folderitem"},
    /*  85 */ {RB_FUNCTION(NoFolder), nullptr, "ColorSyncCMMFolder(domain as integer) as folderitem"},
    /*  86 */ {RB_FUNCTION(NoFolder), nullptr, "ColorSyncScriptingFolder(domain as integer) as folderitem"},
    /*  87 */ {RB_FUNCTION(NoFolder), nullptr, "PrintersFolder(domain as integer) as folderitem"},
    /*  88 */ {RB_FUNCTION(NoFolder), nullptr, "SpeechFolder(domain as integer) as folderitem"},
    /*  89 */ {RB_FUNCTION(NoFolder), nullptr, "CarbonLibraryFolder(domain as integer) as folderitem"},
    /*  90 */ {RB_FUNCTION(NoFolder), nullptr, "DocumentationFolder(domain as integer) as folderitem"},
    /*  91 */ {RB_FUNCTION(NoFolder), nullptr, "DeveloperDocsFolder(domain as integer) as folderitem"},
    /*  92 */ {RB_FUNCTION(NoFolder), nullptr, "DeveloperHelpFolder(domain as integer) as folderitem"},
    /*  93 */ {RB_FUNCTION(NoFolder), nullptr, "ISSDownloadsFolder(domain as integer) as folderitem"},
    /*  94 */ {RB_FUNCTION(NoFolder), nullptr, "UserSpecificTmpFolder(domain as integer) as folderitem"},
    /*  95 */ {RB_FUNCTION(NoFolder), nullptr, "CachedDataFolder(domain as integer) as folderitem"},
    /*  96 */ {RB_FUNCTION(NoFolder), nullptr, "FrameworksFolder(domain as integer) as folderitem"},
    /*  97 */ {RB_FUNCTION(NoFolder), nullptr, "PrivateFrameworksFolder(domain as integer) as folderitem"},
    /*  98 */ {RB_FUNCTION(NoFolder), nullptr, "ClassicDesktopFolder(domain as integer) as folderitem"},
    /*  99 */ {RB_FUNCTION(NoFolder), nullptr, "DeveloperFolder(domain as integer) as folderitem"},
    /* 100 */ {RB_FUNCTION(NoFolder), nullptr, "SystemSoundsFolder(domain as integer) as folderitem"},
    /* 101 */ {RB_FUNCTION(NoFolder), nullptr, "ComponentsFolder(domain as integer) as folderitem"},
    /* 102 */ {RB_FUNCTION(NoFolder), nullptr, "QuickTimeComponentsFolder(domain as integer) as folderitem"},
    /* 103 */ {RB_FUNCTION(NoFolder), nullptr, "CoreServicesFolder(domain as integer) as folderitem"},
    /* 104 */ {RB_FUNCTION(PictureDocumentsFolder), nullptr, "PictureDocumentsFolder(domain as integer) as folderitem"},
    /* 105 */ {RB_FUNCTION(NoFolder), nullptr, "MovieDocumentsFolder(domain as integer) as folderitem"},
    /* 106 */ {RB_FUNCTION(NoFolder), nullptr, "MusicDocumentsFolder(domain as integer) as folderitem"},
    /* 107 */ {RB_FUNCTION(NoFolder), nullptr, "InternetSitesFolder(domain as integer) as folderitem"},
    /* 108 */ {RB_FUNCTION(NoFolder), nullptr, "PublicFolder(domain as integer) as folderitem"},
    /* 109 */ {RB_FUNCTION(NoFolder), nullptr, "AudioSupportFolder(domain as integer) as folderitem"},
    /* 110 */ {RB_FUNCTION(NoFolder), nullptr, "AudioSoundsFolder(domain as integer) as folderitem"},
    /* 111 */ {RB_FUNCTION(NoFolder), nullptr, "AudioSoundBanksFolder(domain as integer) as folderitem"},
    /* 112 */ {RB_FUNCTION(NoFolder), nullptr, "AudioAlertSoundsFolder(domain as integer) as folderitem"},
    /* 113 */ {RB_FUNCTION(NoFolder), nullptr, "AudioPlugInsFolder(domain as integer) as folderitem"},
    /* 114 */ {RB_FUNCTION(NoFolder), nullptr, "AudioComponentsFolder(domain as integer) as folderitem"},
    /* 115 */ {RB_FUNCTION(NoFolder), nullptr, "KernelExtensionsFolder(domain as integer) as folderitem"},
    /* 116 */ {RB_FUNCTION(NoFolder), nullptr, "DirectoryServicesFolder(domain as integer) as folderitem"},
    /* 117 */ {RB_FUNCTION(NoFolder), nullptr, "DirectoryServicesPlugInsFolder(domain as integer) as folderitem"},
    /* 118 */ {RB_FUNCTION(NoFolder), nullptr, "InstallerReceiptsFolder(domain as integer) as folderitem"},
    /* 119 */ {RB_FUNCTION(NoFolder), nullptr, "FileSystemSupportFolder(domain as integer) as folderitem"},
    /* 120 */ {RB_FUNCTION(NoFolder), nullptr, "AppleShareSupportFolder(domain as integer) as folderitem"},
    /* 121 */ {RB_FUNCTION(NoFolder), nullptr, "AppleShareAuthenticationFolder(domain as integer) as folderitem"},
    /* 122 */ {RB_FUNCTION(NoFolder), nullptr, "MIDIDriversFolder(domain as integer) as folderitem"},
    /* 123 */ {RB_FUNCTION(NoFolder), nullptr, "LocalesFolder(domain as integer) as folderitem"},
    /* 124 */ {RB_FUNCTION(NoFolder), nullptr, "FindByContentPluginsFolder(domain as integer) as folderitem"},
    /* 125 */ {RB_FUNCTION(NoFolder), nullptr, "UsersFolder(domain as integer) as folderitem"},
    /* 126 */ {RB_FUNCTION(NoFolder), nullptr, "CurrentUserFolder(domain as integer) as folderitem"},
    /* 127 */ {RB_FUNCTION(NoFolder), nullptr, "CurrentUserRemoteFolderLocation(domain as integer) as folderitem"},
    /* 128 */ {RB_FUNCTION(NoFolder), nullptr, "CurrentUserRemoteFolder(domain as integer) as folderitem"},
    /* 129 */ {RB_FUNCTION(NoFolder), nullptr, "SharedUserDataFolder(domain as integer) as folderitem"},
    /* 130 */ {RB_FUNCTION(NoFolder), nullptr, "VolumeSettingsFolder(domain as integer) as folderitem"},
};
static_assert(sizeof globalMethods / sizeof globalMethods[0] == 130, "130 folder functions");

void RegisterPluginContents() {
  for (auto& method : globalMethods) host::PluginRegisterMethod(&method);
}

// A folder item for the shell folder `csidl`; nil for kNoCsidl, for a folder
// that does not exist (it is not created), or without "FolderItemFromPath".
static HostObject CsidlFolderItem(int csidl) {
  if (csidl == special_folders::kNoCsidl) return nullptr;
  char path[MAX_PATH];
  if (!special_folders::ShellFolderPath(csidl, path)) return nullptr;
  return host::FolderItemFromPath(path);
}

// A folder item for the Windows or system directory, the path exactly as
// Windows gives it; nil when the query fails.
static HostObject DirectoryItem(special_folders::DirectoryQuery query) {
  char path[special_folders::kDirectoryBufferSize];
  if (!special_folders::DirectoryPath(query, path)) return nullptr;
  return host::FolderItemFromPath(path);
}

static HostObject RB_CDECL AdminToolsFolder(int32_t domain) {
  return CsidlFolderItem(CsidlFor(ShellFolder::AdminTools, domain));
}

static HostObject RB_CDECL CookiesFolder(int32_t domain) {
  return CsidlFolderItem(CsidlFor(ShellFolder::Cookies, domain));
}

static HostObject RB_CDECL HistoryFolder(int32_t domain) {
  return CsidlFolderItem(CsidlFor(ShellFolder::History, domain));
}

static HostObject RB_CDECL InternetCacheFolder(int32_t domain) {
  return CsidlFolderItem(CsidlFor(ShellFolder::InternetCache, domain));
}

static HostObject RB_CDECL WindowsFolder() { return DirectoryItem(GetWindowsDirectoryA); }

static HostObject RB_CDECL WindowsSystemFolder() { return DirectoryItem(GetSystemDirectoryA); }

// Program files: the system domain only.
static HostObject RB_CDECL ApplicationsFolder(int32_t domain) {
  return CsidlFolderItem(CsidlFor(ShellFolder::Applications, domain));
}

static HostObject RB_CDECL DocumentsFolder(int32_t domain) {
  return CsidlFolderItem(CsidlFor(ShellFolder::Documents, domain));
}

// The one function that knows the local domain (non-roaming application data).
static HostObject RB_CDECL ApplicationSupportFolder(int32_t domain) {
  return CsidlFolderItem(CsidlFor(ShellFolder::ApplicationSupport, domain));
}

static HostObject RB_CDECL PictureDocumentsFolder(int32_t domain) {
  return CsidlFolderItem(CsidlFor(ShellFolder::PictureDocuments, domain));
}

// Every folder type Windows has no counterpart for: nil, whatever the domain,
// with no call to Windows or the host.
static HostObject RB_CDECL NoFolder(int32_t) { return nullptr; }
