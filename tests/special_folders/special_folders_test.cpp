// special_folders_plugin against what Windows itself answers: the shell's
// folder paths and the Windows and system directories, asked directly here.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>

#include "folder_paths.h"
#include "host_test.h"
#include "pe_image.h"

namespace {

using rbhost::Host;
using rbhost::Value;

// The folder functions as documented, in registration order.
const char* const kFolderNames[] = {
    "AdminToolsFolder", "CookiesFolder", "HistoryFolder", "InternetCacheFolder", "WindowsFolder",
    "WindowsSystemFolder", "SystemFolder", "DesktopFolder", "SystemDesktopFolder", "TrashFolder",
    "SystemTrashFolder", "WhereToEmptyTrashFolder", "PrintMonitorDocsFolder", "StartupFolder", "ShutdownFolder",
    "AppleMenuFolder", "ControlPanelFolder", "SystemControlPanelFolder", "ExtensionFolder", "FontsFolder",
    "PreferencesFolder", "SystemPreferencesFolder", "TemporaryFolder", "ExtensionDisabledFolder",
    "ControlPanelDisabledFolder", "SystemExtensionDisabledFolder", "StartupItemsDisabledFolder",
    "ShutdownItemsDisabledFolder", "ApplicationsFolder", "DocumentsFolder", "VolumeRootFolder",
    "ChewableItemsFolder", "ApplicationSupportFolder", "TextEncodingsFolder", "StationeryFolder",
    "OpenDocFolder", "OpenDocShellPlugInsFolder", "EditorsFolder", "OpenDocEditorsFolder",
    "OpenDocLibrariesFolder", "GenEditorsFolder", "HelpFolder", "InternetPlugInFolder", "ModemScriptsFolder",
    "PrinterDescriptionFolder", "PrinterDriverFolder", "ScriptingAdditionsFolder", "SharedLibrariesFolder",
    "VoicesFolder", "ControlStripModulesFolder", "AssistantsFolder", "UtilitiesFolder", "AppleExtrasFolder",
    "ContextualMenuItemsFolder", "MacOSReadMesFolder", "ALMModulesFolder", "ALMPreferencesFolder",
    "ALMLocationsFolder", "ColorSyncProfilesFolder", "ThemesFolder", "FavoritesFolder", "InternetFolder",
    "AppearanceFolder", "SoundSetsFolder", "DesktopPicturesFolder", "InternetSearchSitesFolder",
    "FindSupportFolder", "FindByContentFolder", "InstallerLogsFolder", "ScriptsFolder", "FolderActionsFolder",
    "LauncherItemsFolder", "RecentApplicationsFolder", "RecentDocumentsFolder", "RecentServersFolder",
    "SpeakableItemsFolder", "KeychainFolder", "QuickTimeExtensionsFolder", "DisplayExtensionsFolder",
    "MultiprocessingFolder", "PrintingPlugInsFolder", "DomainTopLevelFolder", "DomainLibraryFolder",
    "ColorSyncFolder", "ColorSyncCMMFolder", "ColorSyncScriptingFolder", "PrintersFolder", "SpeechFolder",
    "CarbonLibraryFolder", "DocumentationFolder", "DeveloperDocsFolder", "DeveloperHelpFolder",
    "ISSDownloadsFolder", "UserSpecificTmpFolder", "CachedDataFolder", "FrameworksFolder",
    "PrivateFrameworksFolder", "ClassicDesktopFolder", "DeveloperFolder", "SystemSoundsFolder",
    "ComponentsFolder", "QuickTimeComponentsFolder", "CoreServicesFolder", "PictureDocumentsFolder",
    "MovieDocumentsFolder", "MusicDocumentsFolder", "InternetSitesFolder", "PublicFolder", "AudioSupportFolder",
    "AudioSoundsFolder", "AudioSoundBanksFolder", "AudioAlertSoundsFolder", "AudioPlugInsFolder",
    "AudioComponentsFolder", "KernelExtensionsFolder", "DirectoryServicesFolder",
    "DirectoryServicesPlugInsFolder", "InstallerReceiptsFolder", "FileSystemSupportFolder",
    "AppleShareSupportFolder", "AppleShareAuthenticationFolder", "MIDIDriversFolder", "LocalesFolder",
    "FindByContentPluginsFolder", "UsersFolder", "CurrentUserFolder", "CurrentUserRemoteFolderLocation",
    "CurrentUserRemoteFolder", "SharedUserDataFolder", "VolumeSettingsFolder",
};
// The 130 names are counted at compile time; the registration test expects the same count.
static_assert(sizeof kFolderNames / sizeof kFolderNames[0] == 130);

// The three domain codes. Their low 16 bits read as unsigned are 65536 - 32763 = 32773, 32771 and
// 32770, which appear among the meaningless domains below.
constexpr int32_t kUser = -32763;
constexpr int32_t kLocal = -32765;
constexpr int32_t kSystem = -32766;
// kNone marks a domain for which the function must give nil without calling the host.
constexpr int kNone = -1;

// The working functions that take a domain, with the CSIDL each domain selects.
struct WorkingRow {
  const char* name;
  int user, local, system;
};
// Each column holds the CSIDL passed to SHGetFolderPathA for that domain, or kNone where the
// answer must be nil.
const WorkingRow kWorking[] = {
    {"AdminToolsFolder", 0x30, kNone, 0x2F},       {"CookiesFolder", 0x21, kNone, kNone},
    {"HistoryFolder", 0x22, kNone, kNone},         {"InternetCacheFolder", 0x20, kNone, kNone},
    {"ApplicationsFolder", kNone, kNone, 0x26},    {"DocumentsFolder", 0x05, kNone, 0x2E},
    {"ApplicationSupportFolder", 0x1A, 0x1C, 0x23}, {"PictureDocumentsFolder", 0x27, kNone, kNone},
};

// Domain codes that mean nothing, among them the three domains' low 16 bits
// read as positive numbers (32773 is not the user domain).
const int32_t kOtherDomains[] = {0, 1, -1, 32773, 32771, 32770, -32764, -32767, INT_MIN, INT_MAX};

// These two take no domain argument.
bool IsWindowsOnly(const char* name) {
  return std::strcmp(name, "WindowsFolder") == 0 || std::strcmp(name, "WindowsSystemFolder") == 0;
}

// True for the two domainless functions and the eight table rows, that is 10 of the 130; the other
// 120 are inert.
bool IsWorking(const char* name) {
  if (IsWindowsOnly(name)) return true;
  for (const auto& row : kWorking) {
    if (std::strcmp(row.name, name) == 0) return true;
  }
  return false;
}

// What SHGetFolderPathA says of `csidl` when asked the way the plug-in asks.
std::string ShellPath(int csidl, HRESULT* result) {
  char path[MAX_PATH];
  // Zeroed so that a failed call returns an empty string rather than stale bytes.
  std::memset(path, 0, sizeof path);
  *result = SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

class SpecialFolders : public rbtest::PluginTest {
 protected:
  SpecialFolders() : PluginTest("special_folders_plugin.dll") {}

  // Every CSIDL the plug-in uses exists, so that each working answer is a
  // real path and not a nil that would match any mistake.
  static void SetUpTestSuite() {
    // Runs once before the suite's tests.
    for (const auto& row : kWorking) {
      for (int csidl : {row.user, row.local, row.system}) {
        if (csidl == kNone) continue;
        char path[MAX_PATH];
        // CSIDL_FLAG_CREATE makes any missing folder. The result is not checked here; ExpectFolder
        // asserts each path later.
        SHGetFolderPathA(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path);
      }
    }
  }

  // The path of a folder item result, or a note that it was nil.
  std::string PathOf(const Value& v) { return v.IsNil() ? "(nil)" : host.PathOf(v.object()); }

  void ExpectFolder(const char* name, int32_t domain, int csidl) {
    SCOPED_TRACE(std::string(name) + "(" + std::to_string(domain) + ")");
    // Counted first, so each answer can be tied to exactly one FolderItemFromPath call or to none.
    const int before = host.CallCount(rbhost::Service::FolderItemFromPath);
    Value v = host.CallGlobal(name, {Value::Integer(domain)});
    if (csidl == kNone) {
      EXPECT_TRUE(v.IsNil()) << "expected nil, got " << PathOf(v);
      EXPECT_EQ(host.CallCount(rbhost::Service::FolderItemFromPath), before) << "no folder selected: no host call";
      return;
    }
    HRESULT hr;
    // The expected path is asked of Windows now, without the create flag.
    std::string expected = ShellPath(csidl, &hr);
    ASSERT_EQ(hr, S_OK) << "CSIDL " << csidl << " should exist in this prefix";
    ASSERT_FALSE(v.IsNil()) << "expected " << expected;
    EXPECT_EQ(host.KindOf(v.object()), rbhost::ObjectKind::FolderItem);
    EXPECT_EQ(host.PathOf(v.object()), expected);
    EXPECT_EQ(host.CallCount(rbhost::Service::FolderItemFromPath), before + 1);
  }
};

TEST_F(SpecialFolders, RegistersThe130GlobalMethodsInDocumentedOrder) {
  const std::vector<std::string> atLoad = {"RegisterPluginVersion", "PluginRegisterMethod"};
  EXPECT_EQ(host.Lookups(), atLoad) << "nothing else is bound before first use";
  EXPECT_EQ(host.CallCount(rbhost::Service::PluginRegisterMethod), 130);
  const auto& registrations = host.Registrations();
  ASSERT_EQ(registrations.size(), 130u);
  for (size_t i = 0; i < registrations.size(); ++i) {
    const auto& r = registrations[i];
    const std::string name = kFolderNames[i];
    SCOPED_TRACE("method " + std::to_string(i + 1) + " " + name);
    ASSERT_EQ(r.kind, rbhost::Registration::Kind::GlobalMethod);
    const std::string declaration = IsWindowsOnly(name.c_str()) ? name + " as folderitem"
                                                                : name + "(domain as integer) as folderitem";
    EXPECT_STREQ(r.methodRecord->declaration, declaration.c_str());
    EXPECT_NE(r.methodRecord->function, nullptr);
    EXPECT_EQ(r.methodRecord->setter, nullptr);
    if (i > 0) {
      // Consecutive records show that the registrations walk one array in order.
      EXPECT_EQ(r.methodRecord, registrations[i - 1].methodRecord + 1) << "one array, walked in order";
    }
  }
}

TEST_F(SpecialFolders, EveryWorkingFolderAndDomain) {
  for (const auto& row : kWorking) {
    // Each row is tried with its three domains, then with the ten meaningless codes, which must
    // all give nil.
    ExpectFolder(row.name, kUser, row.user);
    ExpectFolder(row.name, kLocal, row.local);
    ExpectFolder(row.name, kSystem, row.system);
    for (int32_t domain : kOtherDomains) ExpectFolder(row.name, domain, kNone);
  }
}

TEST_F(SpecialFolders, DomainsThatSelectMoreThanOneFolderGiveDifferentFolders) {
  std::set<std::string> support;
  for (int32_t domain : {kUser, kLocal, kSystem}) {
    support.insert(PathOf(host.CallGlobal("ApplicationSupportFolder", {Value::Integer(domain)})));
  }
  // Each of the three domains must give a different, non-nil path.
  EXPECT_EQ(support.size(), 3u) << "roaming, local and common application data";
  EXPECT_EQ(support.count("(nil)"), 0u);
  EXPECT_NE(PathOf(host.CallGlobal("DocumentsFolder", {Value::Integer(kUser)})),
            PathOf(host.CallGlobal("DocumentsFolder", {Value::Integer(kSystem)})));
}

TEST_F(SpecialFolders, WindowsAndSystemDirectoriesExactlyAsWindowsGivesThem) {
  const struct {
    const char* name;
    // GetWindowsDirectoryA and GetSystemDirectoryA share this signature.
    UINT(WINAPI* query)(LPSTR, UINT);
  } cases[] = {{"WindowsFolder", GetWindowsDirectoryA}, {"WindowsSystemFolder", GetSystemDirectoryA}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char expected[MAX_PATH] = {};
    // 0 means the query failed.
    ASSERT_NE(c.query(expected, sizeof expected), 0u);
    Value v = host.CallGlobal(c.name);
    ASSERT_FALSE(v.IsNil());
    EXPECT_EQ(host.PathOf(v.object()), expected);
    // The plug-in passes on Windows' answer without adding a trailing separator.
    EXPECT_NE(host.PathOf(v.object()).back(), '\\') << "no separator added";
  }
}

// Moves a folder out of the way for one test and puts it back.
class FolderAside {
 public:
  // A ".aside" copy that already exists is moved back first, so the move below does not fail on a
  // taken name. moved_ is set only when the folder existed and the move succeeded.
  explicit FolderAside(std::string path) : path_(std::move(path)), aside_(path_ + ".aside") {
    if (GetFileAttributesA(aside_.c_str()) != INVALID_FILE_ATTRIBUTES) MoveFileA(aside_.c_str(), path_.c_str());
    moved_ = GetFileAttributesA(path_.c_str()) != INVALID_FILE_ATTRIBUTES && MoveFileA(path_.c_str(), aside_.c_str());
  }
  ~FolderAside() {
    // Removes any empty folder made under the name during the test, so that the move back can
    // succeed.
    RemoveDirectoryA(path_.c_str());
    if (moved_) MoveFileA(aside_.c_str(), path_.c_str());
  }

 private:
  std::string path_, aside_;
  bool moved_ = false;
};

TEST_F(SpecialFolders, AFolderThatDoesNotExistGivesNilAndIsNotCreated) {
  const struct {
    const char* name;
    int csidl;
  } cases[] = {{"CookiesFolder", CSIDL_COOKIES}, {"HistoryFolder", CSIDL_HISTORY}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char path[MAX_PATH] = {};
    // CSIDL_FLAG_DONT_VERIFY gives the path even when the folder is missing.
    ASSERT_EQ(SHGetFolderPathA(nullptr, c.csidl | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
    FolderAside aside(path);
    // The folder must be gone before the plug-in is asked.
    ASSERT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES) << path << " should be out of the way";
    HRESULT hr;
    // Asked without the create flag, as ShellPath always asks, to confirm that Windows itself
    // reports the folder missing.
    ShellPath(c.csidl, &hr);
    ASSERT_NE(hr, S_OK) << "Windows itself reports the folder missing";
    EXPECT_TRUE(host.CallGlobal(c.name, {Value::Integer(kUser)}).IsNil());
    EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES) << path << " was created";
    // Zero across both cases: neither nil answer reached the host.
    EXPECT_EQ(host.CallCount(rbhost::Service::FolderItemFromPath), 0);
  }
}

TEST_F(SpecialFolders, InertFunctionsAnswerNilAndCallNothing) {
  // Baselines taken after the load, so the checks below cover only the calls in this loop.
  const size_t lookups = host.Lookups().size();
  const int calls = host.TotalServiceCalls();
  int inert = 0;
  for (const char* name : kFolderNames) {
    if (IsWorking(name)) continue;
    ++inert;
    // Three real domains and ten meaningless codes give 13 calls per inert function, 1560 in all.
    for (int32_t domain : {kUser, kLocal, kSystem}) {
      EXPECT_TRUE(host.CallGlobal(name, {Value::Integer(domain)}).IsNil()) << name << "(" << domain << ")";
    }
    for (int32_t domain : kOtherDomains) {
      EXPECT_TRUE(host.CallGlobal(name, {Value::Integer(domain)}).IsNil()) << name << "(" << domain << ")";
    }
  }
  // 130 names minus the 10 working ones.
  EXPECT_EQ(inert, 120);
  EXPECT_EQ(host.TotalServiceCalls(), calls) << "no host service was called";
  EXPECT_EQ(host.Lookups().size(), lookups) << "no host service was looked up";
}

TEST(SpecialFoldersWithoutFolderItems, WorkingFunctionsGiveNil) {
  // The host either withholds the service entirely or provides it but answers nil.
  for (const char* how : {"withheld", "nil"}) {
    SCOPED_TRACE(how);
    // A fresh host per policy, since the policy must be set before the plug-in loads.
    Host host;
    rbtest::WatchLedger(host);
    if (std::strcmp(how, "withheld") == 0) {
      host.SetPolicy(rbhost::ServicePolicy().Withhold(rbhost::Service::FolderItemFromPath));
    } else {
      host.SetPolicy(rbhost::ServicePolicy().AnswerNil(rbhost::Service::FolderItemFromPath));
    }
    ASSERT_TRUE(rbtest::LoadPlugin(host, "special_folders_plugin.dll"));
    for (const auto& row : kWorking) {
      for (int32_t domain : {kUser, kLocal, kSystem}) {
        EXPECT_TRUE(host.CallGlobal(row.name, {Value::Integer(domain)}).IsNil()) << row.name << "(" << domain << ")";
      }
    }
    EXPECT_TRUE(host.CallGlobal("WindowsFolder").IsNil());
    EXPECT_TRUE(host.CallGlobal("WindowsSystemFolder").IsNil());
    // Whatever the failed answers left must still balance.
    EXPECT_TRUE(rbtest::LedgerBalanced(host));
  }
}

TEST(SpecialFoldersImports, ShellFolderPathsComeFromTheShellFolderLibrary) {
  // Reads the import tables of the built plug-in file.
  rbcheck::PeTables t = rbcheck::ReadPeTables(Host::ProgramFolder() + "\\special_folders_plugin.dll");
  ASSERT_TRUE(t.ok) << t.error;
  auto imports = [&t](const char* dll) {
    return std::any_of(t.importedDlls.begin(), t.importedDlls.end(),
                       [dll](const std::string& d) { return lstrcmpiA(d.c_str(), dll) == 0; });
  };
  EXPECT_TRUE(imports("SHFOLDER.DLL"));
  EXPECT_FALSE(imports("SHELL32.DLL")) << "SHGetFolderPathA is taken from SHFOLDER.dll";
}

// The directory queries' failures, which a real Windows never shows us.
char g_bufferOnEntry[special_folders::kDirectoryBufferSize];
UINT g_answer;
const char* g_writes;
UINT WINAPI FakeDirectoryQuery(LPSTR buffer, UINT size) {
  // Snapshot of the buffer as DirectoryPath hands it over, before any write, so the test can check
  // it was cleared.
  std::memcpy(g_bufferOnEntry, buffer, sizeof g_bufferOnEntry);
  // Copies at most size bytes including the NUL. A text longer than size is copied without its
  // NUL.
  if (g_writes) std::memcpy(buffer, g_writes, std::min<size_t>(size, std::strlen(g_writes) + 1));
  // The answer is returned whatever was written, so length and content can disagree.
  return g_answer;
}

TEST(DirectoryPath, ClearsTheBufferAndTakesOnlyAPathThatFitted) {
  const struct {
    const char* writes;
    UINT answer;
    bool ok;
  } cases[] = {
      {"C:\\windows", 10, true},
      {nullptr, 0, false},          // the query failed
      {nullptr, 501, false},        // needs a larger buffer: nothing was written
      {"C:\\windows", 500, false},  // a size that cannot have fitted with its NUL
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.answer));
    g_writes = c.writes;
    g_answer = c.answer;
    char path[special_folders::kDirectoryBufferSize];
    // Filled with a non-zero byte, so a zeroed buffer on entry can only come from DirectoryPath.
    std::memset(path, 0xAA, sizeof path);
    // "C:\\windows" has 10 characters, so the answer 10 matches a path that fitted. Answer 0 means
    // failure, and answers of 500 or 501 are refused whatever was written.
    EXPECT_EQ(special_folders::DirectoryPath(FakeDirectoryQuery, path), c.ok);
    // The buffer must be cleared in every case, failures included.
    for (char byte : g_bufferOnEntry) ASSERT_EQ(byte, 0) << "the buffer is cleared before the query";
    if (c.ok) {
      // The path is compared only on success; after a refusal its content is not checked.
      EXPECT_STREQ(path, c.writes);
    }
  }
}

}  // namespace
