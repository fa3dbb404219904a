// UTF-16 copies of ANSI text for the wide-character calls.
#pragma once

#include <windows.h>

#include <cstring>
#include <memory>
#include <new>

namespace shell {

using WideText = std::unique_ptr<wchar_t[]>;

// A UTF-16 copy of `text` in the ANSI code page, terminator included; null
// when it cannot be made.
inline WideText ToWideText(const char* text) {
  const int n = static_cast<int>(std::strlen(text)) + 1;
  WideText wide(new (std::nothrow) wchar_t[n]);
  if (!wide) return wide;
  if (MultiByteToWideChar(CP_ACP, 0, text, n, wide.get(), n) == 0) wide.reset();
  return wide;
}

}  // namespace shell
