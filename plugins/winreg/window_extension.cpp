// Six assignable entries on the host's window class: three frame-style bits,
// the minimised and maximised states, and the menu handle. Every read asks
// Windows again; a window without a native handle reads false or 0 and
// ignores assignments.
#include <windows.h>

#include "host_services.h"
#include "plugin_main.h"
#include "window_extension.h"

namespace winreg {

namespace {

// The window's native handle, or null when the host has none for it (it
// answers -1; null is treated the same so that no call reaches Windows with it).
HWND NativeHandle(HostObject window) {
  void* handle = host::REALGetWindowHandle(window);
  if (handle == reinterpret_cast<void*>(static_cast<intptr_t>(-1))) return nullptr;
  return static_cast<HWND>(handle);
}

// A Boolean argument is tested on its low byte only.
bool IsTrue(int32_t value) { return (value & 0xFF) != 0; }

bool HasStyleBit(HostObject window, LONG bit) {
  HWND hwnd = NativeHandle(window);
  if (hwnd == nullptr) return false;
  return (GetWindowLongA(hwnd, GWL_STYLE) & bit) != 0;
}

// Sets or clears one style bit and writes the whole style back; the frame is
// not redrawn here.
void SetStyleBit(HostObject window, LONG bit, int32_t value) {
  HWND hwnd = NativeHandle(window);
  if (hwnd == nullptr) return;
  const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
  SetWindowLongA(hwnd, GWL_STYLE, IsTrue(value) ? (style | bit) : (style & ~bit));
}

// Shows the window with `whenTrue`, or restores it to its normal size.
void ShowState(HostObject window, int whenTrue, int32_t value) {
  HWND hwnd = NativeHandle(window);
  if (hwnd == nullptr) return;
  ShowWindow(hwnd, IsTrue(value) ? whenTrue : SW_RESTORE);
}

}  // namespace

bool RB_CDECL GetHasMaximizeBox(HostObject window) { return HasStyleBit(window, WS_MAXIMIZEBOX); }
void RB_CDECL SetHasMaximizeBox(HostObject window, int32_t value) {
  SetStyleBit(window, WS_MAXIMIZEBOX, value);
}

bool RB_CDECL GetHasMinimizeBox(HostObject window) { return HasStyleBit(window, WS_MINIMIZEBOX); }
void RB_CDECL SetHasMinimizeBox(HostObject window, int32_t value) {
  SetStyleBit(window, WS_MINIMIZEBOX, value);
}

bool RB_CDECL GetHasBorder(HostObject window) { return HasStyleBit(window, WS_BORDER); }
void RB_CDECL SetHasBorder(HostObject window, int32_t value) { SetStyleBit(window, WS_BORDER, value); }

bool RB_CDECL GetIsIconic(HostObject window) {
  HWND hwnd = NativeHandle(window);
  return hwnd != nullptr && IsIconic(hwnd);
}
// False restores, whatever the state was (a maximised window too).
void RB_CDECL SetIsIconic(HostObject window, int32_t value) { ShowState(window, SW_MINIMIZE, value); }

bool RB_CDECL GetIsZoomed(HostObject window) {
  HWND hwnd = NativeHandle(window);
  return hwnd != nullptr && IsZoomed(hwnd);
}
// False restores, whatever the state was (a minimised window too).
void RB_CDECL SetIsZoomed(HostObject window, int32_t value) { ShowState(window, SW_MAXIMIZE, value); }

int32_t RB_CDECL GetWinMenuHandle(HostObject window) {
  HWND hwnd = NativeHandle(window);
  if (hwnd == nullptr) return 0;
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(GetMenu(hwnd)));
}
// 0 removes the window's menu (the menu itself is not destroyed).
void RB_CDECL SetWinMenuHandle(HostObject window, int32_t menu) {
  HWND hwnd = NativeHandle(window);
  if (hwnd == nullptr) return;
  SetMenu(hwnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(menu)));
}

}  // namespace winreg
