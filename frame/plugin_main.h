// What every plug-in supplies to the frame, and how it reaches instance data.
#pragma once

#include "plugin_abi.h"

// Makes the plug-in's registration calls, in its fixed order. Called once by
// REALPluginMain after the interface version has been announced.
void RegisterPluginContents();

// Start of an instance's plug-in data. `record` is the record of the class
// whose function is running; its offset is read afresh on every call because
// the host writes it at registration.
template <typename T>
inline T* InstanceData(HostObject instance, const ClassRecord& record) {
  const int32_t offset = *static_cast<const volatile int32_t*>(&record.instanceOffset);
  return reinterpret_cast<T*>(reinterpret_cast<char*>(instance) + offset);
}
