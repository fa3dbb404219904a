// Reading host strings in place and building new ones.
// Inline, so that each plug-in contains only the utilities it uses. Plain
// text assembly, which needs no host, is in text_builders.h.
#pragma once

#include <cstdint>
#include <cstring>

#include "host_services.h"

namespace frame {

constexpr uint32_t kEncodingDefault = 0;
constexpr uint32_t kEncodingRegistryData = 0xFFFF;

// The content of a host string, NUL-terminated; "" for nil.
inline const char* StringText(HostString s) {
  if (s == nullptr) return "";
  const char* storage;
  std::memcpy(&storage, reinterpret_cast<const char*>(s) + kHostStringStorageOffset, sizeof storage);
  return storage != nullptr ? storage + 1 : "";
}

// Length in bytes, not counting the NUL; 0 for nil.
inline int32_t StringLength(HostString s) {
  if (s == nullptr) return 0;
  int32_t length;
  std::memcpy(&length, reinterpret_cast<const char*>(s) + kHostStringLengthOffset, sizeof length);
  return length;
}

// A new host string of the bytes of `text` before its NUL, tagged with
// `encoding`; nil for null or empty text or when the host builds none.
inline HostString StringFromText(const char* text, uint32_t encoding) {
  if (text == nullptr || text[0] == '\0') return nullptr;
  HostString s = host::REALBuildString(text, static_cast<int32_t>(std::strlen(text)));
  if (s != nullptr) host::REALSetStringEncoding(s, encoding);
  return s;
}

// A new host string of exactly `length` bytes (NULs included); nil for null
// bytes, a length of 0 or less, or when the host builds none.
inline HostString StringFromBytes(const void* bytes, int32_t length, uint32_t encoding) {
  if (bytes == nullptr || length <= 0) return nullptr;
  HostString s = host::REALBuildString(static_cast<const char*>(bytes), length);
  if (s != nullptr) host::REALSetStringEncoding(s, encoding);
  return s;
}

}  // namespace frame
