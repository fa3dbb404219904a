// winreg_plugin: registry keys and values, the registry module, file type
// registration, MCI commands, the window extension and memory statistics.
//
// Registration order, fixed for the host:
//   extension "window" (windowExtension)
//   classes WindowsVMStatisticsZPX, RegistryZPX, RegistryKeyZPX,
//           RegistryFileTypeZPX, RegistryValueZPX, WindowsMCIZPX
//   global methods: the one-record array globalMethods
#include "host_services.h"
#include "plugin_main.h"
#include "winreg_records.h"

void RegisterPluginContents() {
  host::PluginRegisterClass(&registryModuleClass);
  host::PluginRegisterClass(&registryKeyClass);
  host::PluginRegisterClass(&registryValueClass);
}
