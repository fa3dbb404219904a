// Assembling text in a caller's buffer, without the host.
#pragma once

#include <cstdint>

namespace frame {

// Copies `src` (may be null) to `dst` with a NUL; returns the NUL's address.
// Unbounded: the caller's buffer holds everything appended plus the NUL.
// For ANSI text and, on the wide calls' path, UTF-16.
template <typename Char>
inline Char* AppendCharacters(Char* dst, const Char* src) {
  if (src != nullptr) {
    while (*src != Char{}) *dst++ = *src++;
  }
  *dst = Char{};
  return dst;
}
inline char* AppendText(char* dst, const char* src) { return AppendCharacters(dst, src); }
inline wchar_t* AppendText(wchar_t* dst, const wchar_t* src) { return AppendCharacters(dst, src); }

// Writes `value` in decimal, no leading zeros, with a NUL; returns the NUL's
// address. At most 12 bytes: a sign, ten digits, the NUL.
inline char* AppendDecimal(char* dst, int32_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  // The magnitude as unsigned, so that -2147483648 has one too.
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    *dst++ = '-';
    magnitude = 0u - magnitude;
  }
  bool started = false;
  for (uint32_t divisor = 1000000000u; divisor != 0; divisor /= 10) {
    const uint32_t digit = (magnitude / divisor) % 10;
    if (digit > 0 || started || divisor == 1) {
      *dst++ = kDigits[digit];
      started = true;
    }
    magnitude %= divisor;
  }
  *dst = '\0';
  return dst;
}

}  // namespace frame
