// RegistryFileTypeZPX: a document type registered under HKEY_CLASSES_ROOT.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin_abi.h"

namespace winreg {

// Instance data; every field is a read-write property the host reaches
// directly.
struct FileType {
  HostString extension;  // key name as given, leading dot included
  HostString description;
  HostString fileType;
  HostObject iconFile;
  int32_t iconID;
  HostObject appFile;
  HostString openDescription;  // the open verb's name under the type's shell key
};
#if RB_ABI_I686
static_assert(sizeof(FileType) == 28);
#endif

int32_t RB_CDECL CreateFileType(HostObject self);
int32_t RB_CDECL RemoveFileType(HostObject self);

}  // namespace winreg
