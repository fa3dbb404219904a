// WindowsVMStatisticsZPX: a snapshot of the page size and the memory figures
// of Windows, made by the global method GetWindowsVMStatisticsZPX. The
// properties never change after the snapshot; `new` gives all zeros.
#include <windows.h>

#include "host_services.h"
#include "plugin_main.h"
#include "vm_statistics.h"
#include "winreg_records.h"

namespace winreg {

// Each figure is the 32-bit number Windows gives; 2 GB and more reads negative.
static int32_t SignedWord(SIZE_T value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// A new snapshot object; nil when the host makes no instance.
HostObject RB_CDECL GetWindowsVMStatisticsZPX() {
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  MEMORYSTATUS memory{};
  memory.dwLength = sizeof memory;
  GlobalMemoryStatus(&memory);

  HostObject object = host::PluginNewInstance(vmStatisticsClass.name);
  if (object == nullptr) return nullptr;
  VMStatistics* data = InstanceData<VMStatistics>(object, vmStatisticsClass);
  data->pageSize = SignedWord(system.dwPageSize);
  data->memoryLoad = SignedWord(memory.dwMemoryLoad);
  data->totalPhysical = SignedWord(memory.dwTotalPhys);
  data->availablePhysical = SignedWord(memory.dwAvailPhys);
  data->totalPageFile = SignedWord(memory.dwTotalPageFile);
  data->availablePageFile = SignedWord(memory.dwAvailPageFile);
  data->totalVirtual = SignedWord(memory.dwTotalVirtual);
  data->availableVirtual = SignedWord(memory.dwAvailVirtual);
  return object;
}

}  // namespace winreg
