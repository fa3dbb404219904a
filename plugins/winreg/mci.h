// WindowsMCIZPX: one MCI command string, its return text, error code and
// message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin_abi.h"

namespace winreg {

// Instance data; every field is also a property read directly.
struct MciCommand {
  HostString command;      // read-write
  HostString errorString;  // read-only, nil when the code has no message
  int32_t errorCode;       // written through ErrorcodeSetter
  HostString result;       // read-only, nil when the command returned no text
};
#if RB_ABI_I686
static_assert(sizeof(MciCommand) == 16);
#endif

void RB_CDECL Run(HostObject self);
void RB_CDECL ErrorcodeSetter(HostObject self, int32_t parameter, int32_t code);

}  // namespace winreg
