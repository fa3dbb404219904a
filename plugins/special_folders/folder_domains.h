// Which Windows shell folder (CSIDL) each working folder function finds, by
// Macintosh folder domain. Pure data and one lookup, apart from the folder
// functions that use them.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstdint>

namespace special_folders {

// Folder Manager domain codes, compared as whole signed 32-bit values: 32773
// shares its low 16 bits with the user domain and is not it.
constexpr int32_t kSystemDomain = -32766;
constexpr int32_t kLocalDomain = -32765;
constexpr int32_t kUserDomain = -32763;

// The domain selects no folder: the function answers nil without a call.
constexpr int kNoCsidl = -1;

enum class ShellFolder { AdminTools, Cookies, History, InternetCache, Applications, Documents,
                         ApplicationSupport, PictureDocuments };

struct ShellFolderCsidls {
  ShellFolder folder;
  int user;
  int local;
  int system;
};

// The local domain means something only to ApplicationSupport: the user's
// non-roaming application data.
inline constexpr ShellFolderCsidls kShellFolderCsidls[] = {
    {ShellFolder::AdminTools, CSIDL_ADMINTOOLS, kNoCsidl, CSIDL_COMMON_ADMINTOOLS},
    {ShellFolder::Cookies, CSIDL_COOKIES, kNoCsidl, kNoCsidl},
    {ShellFolder::History, CSIDL_HISTORY, kNoCsidl, kNoCsidl},
    {ShellFolder::InternetCache, CSIDL_INTERNET_CACHE, kNoCsidl, kNoCsidl},
    {ShellFolder::Applications, kNoCsidl, kNoCsidl, CSIDL_PROGRAM_FILES},
    {ShellFolder::Documents, CSIDL_PERSONAL, kNoCsidl, CSIDL_COMMON_DOCUMENTS},
    {ShellFolder::ApplicationSupport, CSIDL_APPDATA, CSIDL_LOCAL_APPDATA, CSIDL_COMMON_APPDATA},
    {ShellFolder::PictureDocuments, CSIDL_MYPICTURES, kNoCsidl, kNoCsidl},
};

constexpr bool RowsFollowTheEnum() {
  int i = 0;
  for (const auto& row : kShellFolderCsidls) {
    if (static_cast<int>(row.folder) != i++) return false;
  }
  return true;
}
static_assert(RowsFollowTheEnum(), "row i of kShellFolderCsidls is ShellFolder i");

// The CSIDL that `domain` selects for `folder`, or kNoCsidl.
constexpr int CsidlFor(ShellFolder folder, int32_t domain) {
  const ShellFolderCsidls& row = kShellFolderCsidls[static_cast<int>(folder)];
  switch (domain) {
    case kUserDomain: return row.user;
    case kLocalDomain: return row.local;
    case kSystemDomain: return row.system;
    default: return kNoCsidl;
  }
}

}  // namespace special_folders
