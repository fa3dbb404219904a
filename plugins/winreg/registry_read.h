// Reads of value data shared by the value getters and the reads by path.
// Every result is built from the bytes that the read returned, never from a
// size learned earlier: the stored value may have shrunk meanwhile.
#pragma once

#include <windows.h>

#include <cstdint>

#include "plugin_abi.h"

namespace winreg {

// The value's data size in bytes, or 0 when it cannot be learned.
DWORD ValueDataSize(HKEY key, const char* valueName);

// A host string of at most `capacity` bytes of the value's data, tagged with
// `encoding`. With `dropTerminator`, a last byte of zero is left out (string
// data stored without its terminator keeps its last character). Nil when the
// read fails, the data does not fit, or no bytes remain.
HostString ReadValueString(HKEY key, const char* valueName, DWORD capacity, bool dropTerminator,
                           uint32_t encoding);

// A memory block holding the value's data, read with room for `capacity`
// bytes; when fewer came back, the block has exactly that many, and `*read`
// (if given) says how many. Nil when the read fails or the host gives no
// block.
HostObject ReadValueBlock(HKEY key, const char* valueName, DWORD capacity, DWORD* read = nullptr);

}  // namespace winreg
