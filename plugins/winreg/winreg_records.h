// The class records of winreg_plugin, defined in winreg.cpp with the rest of
// its BASIC surface. Each class's functions reach their instance data
// through their own record.
#pragma once

#include "plugin_abi.h"

namespace winreg {

extern ClassRecord vmStatisticsClass;
extern ClassRecord registryKeyClass;
extern ClassRecord registryFileTypeClass;
extern ClassRecord registryValueClass;
extern ClassRecord mciClass;

}  // namespace winreg
