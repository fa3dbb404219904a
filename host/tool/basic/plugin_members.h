// The members that plug-ins registered, found by BASIC name (any case):
// methods of a class or of a host class's extensions, properties, global
// methods; and the choice among overloads by argument count and type.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "declaration.h"
#include "source_error.h"
#include "values.h"

namespace basic {

struct Candidate {
  const MethodRecord* record;
  rbhost::Declaration declaration;
};

class PluginMembers {
 public:
  explicit PluginMembers(rbhost::Host& host);

  // Methods named `name` callable on `self`, or global methods (self null).
  std::vector<const Candidate*> Methods(HostObject self, const std::string& name);
  std::vector<const Candidate*> Globals(const std::string& name);
  const PropertyRecord* Property(HostObject self, const std::string& name);

  // The overload that takes `args`. Throws a user's error: the wrong number
  // of arguments, or an argument of the wrong type.
  const Candidate& Choose(const std::vector<const Candidate*>& candidates, const std::string& name,
                          const std::vector<Value>& args, Location at);

  // 2 when `v` is exactly of the declared type, 1 when it converts, 0 when
  // it cannot be passed (objects are checked against their class).
  int Fit(rbhost::BasicType type, const std::string& typeName, const Value& v);

 private:
  const std::vector<Candidate>& ListFor(HostObject self);

  rbhost::Host& host_;
  std::vector<Candidate> globals_;
  std::map<const void*, std::vector<Candidate>> byClass_;  // a class record, or a host kind's name
};

}  // namespace basic
