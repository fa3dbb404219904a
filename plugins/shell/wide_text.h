// UTF-16 copies of ANSI text for the wide-character calls.
#pragma once

#include <windows.h>

#include <cstring>

#include "win32_owners.h"

namespace shell {

using WideText = frame::ScratchBuffer<wchar_t>;

// A UTF-16 copy of `text` in the ANSI code page, terminator included; null
// when it cannot be made.
inline WideText ToWideText(const char* text) {
  const int n = static_cast<int>(std::strlen(text)) + 1;
  WideText wide(static_cast<size_t>(n));
  if (!wide || MultiByteToWideChar(CP_ACP, 0, text, n, wide.get(), n) == 0) return WideText();
  return wide;
}

}  // namespace shell
