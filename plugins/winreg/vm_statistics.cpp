// WindowsVMStatisticsZPX: a snapshot of the page size and the memory figures
// of Windows, made by the global method GetWindowsVMStatisticsZPX. The
// properties never change after the snapshot; `new` gives all zeros.
#include <windows.h>

#include "host_services.h"
#include "plugin_main.h"
#include "winreg_records.h"

namespace {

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

}  // namespace

static HostObject RB_CDECL GetWindowsVMStatisticsZPX();

#define VM_FIELD(name, member) \
  {0, name, "Integer", 0, RB_DIRECT_FIELD, nullptr, offsetof(VMStatistics, member), 0, 0, 0}

// The BASIC surface, in registration order.
static PropertyRecord vmStatisticsProperties[] = {
    VM_FIELD("Pagesize", pageSize),
    VM_FIELD("MemoryLoad", memoryLoad),
    VM_FIELD("TotalPhysicalMemory", totalPhysical),
    VM_FIELD("AvailablePhysicalMemory", availablePhysical),
    VM_FIELD("TotalPageFileMemory", totalPageFile),
    VM_FIELD("AvailablePageFileMemory", availablePageFile),
    VM_FIELD("TotalVirtualMemory", totalVirtual),
    VM_FIELD("AvailableVirtualMemory", availableVirtual),
};
#undef VM_FIELD

ClassRecord vmStatisticsClass = {
    kRecordVersion, "WindowsVMStatisticsZPX", nullptr, sizeof(VMStatistics), 0, nullptr, nullptr,
    vmStatisticsProperties, sizeof vmStatisticsProperties / sizeof vmStatisticsProperties[0],
    nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0};

MethodRecord globalMethods[] = {
    {RB_FUNCTION(GetWindowsVMStatisticsZPX), nullptr, "GetWindowsVMStatisticsZPX as WindowsVMStatisticsZPX"},
};
const int kGlobalMethodCount = sizeof globalMethods / sizeof globalMethods[0];

// Each figure is the 32-bit number Windows gives; 2 GB and more reads negative.
static int32_t SignedWord(SIZE_T value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// A new snapshot object; nil when the host makes no instance.
static HostObject RB_CDECL GetWindowsVMStatisticsZPX() {
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  MEMORYSTATUS memory{};
  memory.dwLength = sizeof memory;
  GlobalMemoryStatus(&memory);

  HostObject object = host::PluginNewInstance("WindowsVMStatisticsZPX");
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
