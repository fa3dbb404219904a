#include "registry_read.h"

#include <cstring>

#include "host_strings.h"
#include "win32_owners.h"

DWORD ValueDataSize(HKEY key, const char* valueName) {
  DWORD size = 0;
  if (RegQueryValueExA(key, valueName, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return 0;
  return size;
}

HostString ReadValueString(HKEY key, const char* valueName, DWORD capacity, bool dropTerminator,
                           uint32_t encoding) {
  // Never a null buffer: with one, the read would report a size and no data.
  frame::UniqueGlobal buffer(GlobalAlloc(GMEM_FIXED, capacity > 0 ? capacity : 1));
  if (!buffer) return nullptr;
  BYTE* bytes = static_cast<BYTE*>(static_cast<void*>(buffer.get()));
  DWORD count = capacity;
  if (RegQueryValueExA(key, valueName, nullptr, nullptr, bytes, &count) != ERROR_SUCCESS) return nullptr;
  if (count > capacity) return nullptr;
  if (dropTerminator && count > 0 && bytes[count - 1] == 0) --count;
  return frame::StringFromBytes(bytes, static_cast<int32_t>(count), encoding);
}

HostObject ReadValueBlock(HKEY key, const char* valueName, DWORD capacity) {
  HostObject block = host::newMemoryBlock(static_cast<int32_t>(capacity));
  if (block == nullptr) return nullptr;
  DWORD count = capacity;
  BYTE* bytes = static_cast<BYTE*>(host::memoryBlockGetPtr(block));
  if ((bytes == nullptr && capacity > 0) ||
      RegQueryValueExA(key, valueName, nullptr, nullptr, bytes, &count) != ERROR_SUCCESS || count > capacity) {
    host::REALUnlockObject(block);
    return nullptr;
  }
  if (count == capacity) return block;
  // The data shrank since its size was learned: hand out only what was read.
  HostObject exact = host::newMemoryBlock(static_cast<int32_t>(count));
  void* exactBytes = exact != nullptr ? host::memoryBlockGetPtr(exact) : nullptr;
  if (exact != nullptr && (exactBytes != nullptr || count == 0)) {
    if (count > 0) std::memcpy(exactBytes, bytes, count);
  } else if (exact != nullptr) {
    host::REALUnlockObject(exact);
    exact = nullptr;
  }
  host::REALUnlockObject(block);
  return exact;
}
