// What a caller who knows a plug-in adds to the generic checks: receivers
// set up as the plug-in expects, normal argument values, rewrites that keep
// side effects in the scratch area, and the answers each member must give.
// Optional: without one, the checks hold a plug-in to the host contract only.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host.h"

namespace rbcheck {

using rbhost::Member;
using rbhost::MemberKind;

struct Fixtures;

// Services the host under test does not give (withheld, or answering nil).
struct Conditions {
  bool all = false;
  std::set<std::string> missing;
  bool Lacks(const std::string& service) const { return all || missing.count(service) != 0; }
  bool Normal() const { return !all && missing.empty(); }
  // A host without a lock or an unlock service counts no references of
  // that kind, so none are held to balance there.
  bool CountsReferences() const {
    return !Lacks("REALLockString") && !Lacks("REALUnlockString") && !Lacks("REALLockObject") &&
           !Lacks("REALUnlockObject");
  }
  std::string Describe() const;
};

struct Profile {
  // Further receivers for a member (instances the plug-in made, set up in
  // the scratch area); the checks always add an instance made as BASIC
  // `new` makes it.
  std::function<std::vector<rbhost::Value>(const Member&)> receivers;
  // One normal argument list for a member, or empty for the defaults.
  std::function<std::vector<rbhost::Value>(const Member&)> normalArguments;
  // Rewrites arguments whose side effects would leave the scratch area.
  std::function<void(const Member&, std::vector<rbhost::Value>&)> adjust;
  // Called before each call with its receiver and its arguments, which it
  // may rewrite where the receiver's state would make a call unsafe.
  std::function<void(const Member&, const rbhost::Value& self, std::vector<rbhost::Value>& args)> prepare;
  // What the member answered; empty when that is right.
  std::function<std::string(const Member&, const rbhost::Value& self, const std::vector<rbhost::Value>& args,
                            const rbhost::Value& result, const Conditions&)>
      check;
  // How often the flatness check calls a member: 0 leaves it out, a
  // positive count is kept; unset or negative, as the strictness says.
  std::function<int(const Member&)> repetitions;
  // Removes what the checks left in the scratch area.
  std::function<void()> cleanUp;
};

// Makes a plug-in's profile in the host and fixtures of one check.
using ProfileMaker = std::function<Profile(rbhost::Host&, Fixtures&)>;

}  // namespace rbcheck
