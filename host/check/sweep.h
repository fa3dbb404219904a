// The sweep: every function a plug-in registered, found from its records,
// called through the host with arguments built from its declaration, and
// held to the host's ownership rules call by call.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "check_result.h"
#include "fixtures.h"
#include "host.h"
#include "profile.h"

namespace rbcheck {

// Every function named in `registrations`, those that cannot be called
// included with the reason (Member::unreachable). Class members can be
// called only when the class is registered in `host` (the host cannot make
// instances of anything else).
std::vector<Member> Discover(const rbhost::Host& host, const std::vector<rbhost::Registration>& registrations);

// One fault, with the member and the call it belongs to.
struct Finding {
  Status status = Status::Failed;
  std::string member;     // Member::BasicName()
  std::string arguments;  // of the call, when one call shows it
  std::string message;
};

struct SweepOptions {
  // Calls with seeded random arguments for each member, beyond the normal
  // and hostile ones (0: none); with them, the normal and hostile calls are
  // left out.
  int randomCalls = 0;
  uint32_t seed = 0;
  // Members left out (by their place in the list): those that ended an
  // earlier attempt at the same check by crashing or hanging.
  std::set<size_t> skipMembers;
  // Around each call, the process's state and threads compared and put
  // back (process_state.h).
  bool processState = false;
};

struct SweepReport {
  int calls = 0;
  std::vector<int> callsPerMember;  // in the order of the members swept
  // Members of classes this host did not register: not callable, counted.
  int notRegistered = 0;
  std::vector<Finding> findings;
  // Members whose calls left a thread of the plug-in's running.
  std::set<std::string> threadStarters;
};

// Calls every member with every argument set, in the order found, then each
// class's getters and methods on an instance whose properties were set.
// After each member every reference held before is held as often as
// before and nothing more is held; after each call the process heaps are
// valid. A member that received no call is a finding, unless its class is
// not registered (then counted).
SweepReport Sweep(rbhost::Host& host, Fixtures& fixtures, Profile& profile, const std::vector<Member>& members,
                  const Conditions& conditions, const SweepOptions& options = {});

// One call of a member with its normal arguments on its first receiver; the
// flatness loops repeat it. It refers to `member`, which must outlive it.
std::function<void()> NormalCall(rbhost::Host& host, Fixtures& fixtures, Profile& profile, const Member& member);

// The heaps of the process that fail HeapValidate.
std::set<HANDLE> InvalidHeaps();

}  // namespace rbcheck
