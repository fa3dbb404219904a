// The pure parts of the system information methods, apart so that they can
// be tested with any numbers.
#pragma once

#include <cstdint>

#include "text_builders.h"

namespace sysinfo {

constexpr int kVersionTextSize = 32;

struct PlatformNameEntry {
  uint32_t platformId;
  const char* name;
};

inline constexpr PlatformNameEntry kPlatformNames[] = {
    {0, "Win32s"},
    {1, "Windows"},
    {2, "Windows NT"},
};

// The family name of a platform identifier, or null.
inline const char* PlatformName(uint32_t platformId) {
  for (const auto& entry : kPlatformNames) {
    if (entry.platformId == platformId) return entry.name;
  }
  return nullptr;
}

// Memory sizes are returned as the signed reading of the 32-bit word.
inline int32_t SignedWord(uintptr_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// "<family> <major>.<minor>" into a kVersionTextSize buffer. The longest
// family name (10) plus a blank, two 11-character signed numbers, a dot and
// the NUL is 35 bytes, so numbers are bounded by building them apart and
// truncating what does not fit rather than writing past the buffer.
inline void FormatVersionText(char (&out)[kVersionTextSize], uint32_t platformId, uint32_t major,
                              uint32_t minor) {
  char work[64];
  char* end = frame::AppendText(work, PlatformName(platformId));
  end = frame::AppendText(end, " ");
  end = frame::AppendDecimal(end, static_cast<int32_t>(major));
  end = frame::AppendText(end, ".");
  end = frame::AppendDecimal(end, static_cast<int32_t>(minor));
  int i = 0;
  for (; i < kVersionTextSize - 1 && work[i] != '\0'; ++i) out[i] = work[i];
  out[i] = '\0';
}

}  // namespace sysinfo
