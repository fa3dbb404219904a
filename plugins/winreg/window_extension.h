// Six assignable entries on the host's window class: three frame-style bits,
// the minimised and maximised states, and the menu handle.
#pragma once

#include <cstdint>

#include "plugin_abi.h"

namespace winreg {

bool RB_CDECL GetHasMaximizeBox(HostObject window);
void RB_CDECL SetHasMaximizeBox(HostObject window, int32_t value);
bool RB_CDECL GetHasMinimizeBox(HostObject window);
void RB_CDECL SetHasMinimizeBox(HostObject window, int32_t value);
bool RB_CDECL GetHasBorder(HostObject window);
void RB_CDECL SetHasBorder(HostObject window, int32_t value);
bool RB_CDECL GetIsIconic(HostObject window);
void RB_CDECL SetIsIconic(HostObject window, int32_t value);
bool RB_CDECL GetIsZoomed(HostObject window);
void RB_CDECL SetIsZoomed(HostObject window, int32_t value);
int32_t RB_CDECL GetWinMenuHandle(HostObject window);
void RB_CDECL SetWinMenuHandle(HostObject window, int32_t menu);

}  // namespace winreg
