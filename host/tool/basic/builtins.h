// What the host itself gives a program: the functions GetFolderItem,
// NewMemoryBlock, Str, Len and Val, and the members of its FolderItem and
// MemoryBlock classes. Plug-in extensions of those classes come after these.
#pragma once

#include <string>
#include <vector>

#include "source_error.h"
#include "values.h"

namespace basic {

bool IsBuiltinFunction(const std::string& name);
// Throws SourceError for a wrong argument count or type.
Value CallBuiltinFunction(rbhost::Host& host, const std::string& name, const std::vector<Value>& args, Location at);

bool IsHostMember(rbhost::ObjectKind kind, const std::string& name);
// Reads a member, or calls it with `args`.
Value CallHostMember(rbhost::Host& host, HostObject self, const std::string& name, const std::vector<Value>& args,
                     Location at);

// A memory block for a program: sizes from 0 to kMaxBytes.
Value NewMemoryBlockChecked(rbhost::Host& host, const Value& size, Location at);

}  // namespace basic
