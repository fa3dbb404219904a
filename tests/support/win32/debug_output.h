// Catches what the code under test writes with OutputDebugStringA, on Windows
// and Wine alike: the message arrives as a DBG_PRINTEXCEPTION_C exception,
// which a vectored handler sees before the system turns it into nothing.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace rbtest {

// While one lives, every debugger message of this process is kept, in order,
// without the NUL that OutputDebugStringA counts. One watch at a time.
class DebugOutputWatch {
 public:
  DebugOutputWatch();
  ~DebugOutputWatch();
  DebugOutputWatch(const DebugOutputWatch&) = delete;
  DebugOutputWatch& operator=(const DebugOutputWatch&) = delete;

  const std::vector<std::string>& messages() const { return messages_; }

 private:
  std::vector<std::string> messages_;
  PVOID handler_;
};

}  // namespace rbtest
