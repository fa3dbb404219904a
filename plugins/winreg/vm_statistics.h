// WindowsVMStatisticsZPX: a snapshot of the page size and the memory figures
// of Windows.
#pragma once

#include <cstdint>

#include "plugin_abi.h"

namespace winreg {

// Instance data; every field is a direct, read-only Integer property.
struct VMStatistics {
  int32_t pageSize;
  int32_t memoryLoad;
  int32_t totalPhysical;
  int32_t availablePhysical;
  int32_t totalPageFile;
  int32_t availablePageFile;
  int32_t totalVirtual;
  int32_t availableVirtual;
};
static_assert(sizeof(VMStatistics) == 32);

HostObject RB_CDECL GetWindowsVMStatisticsZPX();

}  // namespace winreg
