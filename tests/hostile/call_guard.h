// Names the call that is running when a test process crashes or a call
// hangs: a crash prints it before the process ends, and a call that runs
// longer than the limit is reported and the process ended.
#pragma once

#include <string>

namespace hostile {

class CallGuard {
 public:
  static constexpr unsigned kHangLimitMs = 20000;
  // A shorter limit, for a test of the watchdog itself.
  static void SetHangLimit(unsigned ms);

  CallGuard();
  ~CallGuard();
  CallGuard(const CallGuard&) = delete;
  CallGuard& operator=(const CallGuard&) = delete;

  void Enter(const std::string& what);
  void Leave();
  std::string Current() const;
};

}  // namespace hostile
