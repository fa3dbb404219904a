// The class records of winreg_plugin, defined each in its class's source and
// handed to the host by RegisterPluginContents.
#pragma once

#include "plugin_abi.h"

extern ClassRecord windowExtension;
extern ClassRecord vmStatisticsClass;
extern ClassRecord registryModuleClass;
extern ClassRecord registryKeyClass;
extern ClassRecord registryFileTypeClass;
extern ClassRecord registryValueClass;
extern ClassRecord mciClass;

// The global method array (GetWindowsVMStatisticsZPX).
extern MethodRecord globalMethods[];
extern const int kGlobalMethodCount;
