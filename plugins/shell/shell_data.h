// The plug-in data of a Shell object, laid out as its property records
// describe it (the host reads and writes the direct fields at these offsets).
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin_abi.h"

struct ShellData {
  int32_t errorCode;  // result code of the last Execute
  int32_t timeOut;    // milliseconds; read as unsigned, so -1 waits without limit
  int32_t mode;       // never written
  uint8_t isRunning;  // never written
  uint8_t reserved13[15];
  HostString result;  // owns one reference while not nil
  int32_t pid;        // never written
  uint8_t reserved36[20];
};

#if RB_ABI_I686
static_assert(sizeof(ShellData) == 56);
static_assert(offsetof(ShellData, errorCode) == 0);
static_assert(offsetof(ShellData, timeOut) == 4);
static_assert(offsetof(ShellData, mode) == 8);
static_assert(offsetof(ShellData, isRunning) == 12);
static_assert(offsetof(ShellData, result) == 28);
static_assert(offsetof(ShellData, pid) == 32);
#endif
