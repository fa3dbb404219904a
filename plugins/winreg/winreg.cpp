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
  host::PluginRegisterClassExtension(&windowExtension);
  host::PluginRegisterClass(&vmStatisticsClass);
  host::PluginRegisterClass(&registryModuleClass);
  host::PluginRegisterClass(&registryKeyClass);
  host::PluginRegisterClass(&registryFileTypeClass);
  host::PluginRegisterClass(&registryValueClass);
  host::PluginRegisterClass(&mciClass);
  for (int i = 0; i < kGlobalMethodCount; ++i) host::PluginRegisterMethod(&globalMethods[i]);
}
