// The plug-in data of the sample plug-in's Counter, shared with the tests
// that read its layout back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin_abi.h"

struct CounterData {
  int32_t count;     // direct, read-write
  HostString label;  // direct, read-write
  double ratio;      // direct, read-write
  uint8_t flag;      // direct, read-write
  uint8_t pad[3];
  int32_t total;     // read directly, set through a function
};
#if RB_ABI_I686
static_assert(sizeof(CounterData) == 24);
static_assert(offsetof(CounterData, label) == 4);
static_assert(offsetof(CounterData, ratio) == 8);
static_assert(offsetof(CounterData, flag) == 16);
static_assert(offsetof(CounterData, total) == 20);
#endif
