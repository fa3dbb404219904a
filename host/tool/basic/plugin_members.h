// The members that plug-ins registered, as a BASIC program reaches them:
// the host's one member table and overload rule, with errors worded for the
// program's author.
#pragma once

#include <string>
#include <vector>

#include "host.h"
#include "source_error.h"
#include "values.h"

namespace basic {

using Candidate = rbhost::Member;

class PluginMembers {
 public:
  explicit PluginMembers(rbhost::Host& host) : host_(host) {}

  // Methods named `name` callable on `self`, or global methods.
  std::vector<const Candidate*> Methods(HostObject self, const std::string& name) const;
  std::vector<const Candidate*> Globals(const std::string& name) const;
  const PropertyRecord* Property(HostObject self, const std::string& name) const;

  // The overload that takes `args`, as the host chooses it. Throws a user's
  // error: the wrong number of arguments, or an argument of the wrong type.
  const Candidate& Choose(const std::vector<const Candidate*>& candidates, const std::string& name,
                          const std::vector<Value>& args, Location at) const;

 private:
  rbhost::Host& host_;
};

}  // namespace basic
