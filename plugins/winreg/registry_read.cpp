/*
 * Reads a value's data into a host string or a memory block. Callers first learn a size from
 * ValueDataSize and pass it to the read functions as their capacity; each result is then cut to
 * the byte count that the read itself reports.
 */
#include "registry_read.h"

#include <cstring>

#include "host_refs.h"
#include "host_strings.h"
#include "win32_owners.h"

namespace winreg {

DWORD ValueDataSize(HKEY key, const char* valueName) {
  DWORD size = 0;
  // A null data buffer makes the query report only the size; a missing value or any other failure
  // gives 0.
  if (RegQueryValueExA(key, valueName, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return 0;
  return size;
}

HostString ReadValueString(HKEY key, const char* valueName, DWORD capacity, bool dropTerminator,
                           uint32_t encoding) {
  // Never a null buffer: with one, the read would report a size and no data.
  frame::ScratchBuffer<BYTE> buffer(capacity > 0 ? capacity : 1);
  if (!buffer) return nullptr;
  BYTE* bytes = buffer.get();
  DWORD count = capacity;
  if (RegQueryValueExA(key, valueName, nullptr, nullptr, bytes, &count) != ERROR_SUCCESS) return nullptr;
  if (count > capacity) return nullptr;
  // For example, the bytes "ab" followed by a zero byte (count 3) become a 2-byte string.
  if (dropTerminator && count > 0 && bytes[count - 1] == 0) --count;
  return frame::StringFromBytes(bytes, static_cast<int32_t>(count), encoding);
}

HostObject ReadValueBlock(HKEY key, const char* valueName, DWORD capacity, DWORD* read) {
  if (read != nullptr) *read = 0;
  frame::HostObjectRef block(host::newMemoryBlock(static_cast<int32_t>(capacity)));
  if (!block) return nullptr;
  DWORD count = capacity;
  BYTE* bytes = static_cast<BYTE*>(host::memoryBlockGetPtr(block.get()));
  // With zero capacity a null pointer is accepted, but the read can then only report a size, so
  // any data present makes count exceed capacity and the result is nil.
  if ((bytes == nullptr && capacity > 0) ||
      RegQueryValueExA(key, valueName, nullptr, nullptr, bytes, &count) != ERROR_SUCCESS || count > capacity) {
    return nullptr;
  }
  if (count < capacity) {
    // The data shrank since its size was learned: hand out only what was read.
    frame::HostObjectRef exact(host::newMemoryBlock(static_cast<int32_t>(count)));
    void* exactBytes = exact ? host::memoryBlockGetPtr(exact.get()) : nullptr;
    if (!exact || (exactBytes == nullptr && count > 0)) return nullptr;
    if (count > 0) std::memcpy(exactBytes, bytes, count);
    // For example, capacity 10 with 6 bytes read yields a new 6-byte block.
    block.reset(exact.release());
  }
  if (read != nullptr) *read = count;
  return block.release();
}

}  // namespace winreg
