#include "folder_paths.h"

#include <shlobj.h>

namespace special_folders {

bool ShellFolderPath(int csidl, char (&path)[MAX_PATH]) {
  path[0] = '\0';
  // Owner none, token none (the current user), SHGFP_TYPE_CURRENT.
  return SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) == S_OK;
}

}  // namespace special_folders
