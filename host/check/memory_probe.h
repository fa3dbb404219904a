// Reading a plug-in's records without trusting them: a broken record may
// point anywhere, so every text and record is checked for readable memory
// before it is read, and every function word for the plug-in's own code.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace rbcheck {

// True when all `size` bytes at `address` lie in committed, readable pages.
bool IsReadable(const void* address, size_t size);

// Reads a NUL-terminated text of at most `limit` bytes. False when the text
// is not in readable memory or has no NUL within the limit.
bool ReadText(const char* text, std::string* out, size_t limit = 4096);

// The executable sections of one loaded module.
class ModuleCode {
 public:
  explicit ModuleCode(HMODULE module);
  // True when `address` lies in one of the module's executable sections.
  bool Contains(const void* address) const;

 private:
  struct Range {
    uintptr_t begin;
    uintptr_t end;
  };
  Range ranges_[16] = {};
  int count_ = 0;
};

}  // namespace rbcheck
