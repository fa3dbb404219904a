// The sweep: every function a plug-in registered, found from its records, and
// called through the host with arguments built from its declaration.
#pragma once

#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host.h"
#include "host_test.h"

namespace hostile {

using rbhost::MemberKind;

// One registered function, with the declaration it is called by. For a
// property or an extension setter the declaration is made up: one parameter
// (the value), the result the property's type (getter) or none (setter).
struct Member {
  MemberKind kind;
  std::string owner;  // class name, extended host class, "" for a global method
  const ClassRecord* cls = nullptr;
  const MethodRecord* method = nullptr;
  const PropertyRecord* property = nullptr;
  RecordFunction function = nullptr;
  rbhost::Declaration declaration;
  // Why the sweep cannot call it (empty when it can): a declaration that
  // does not parse, a record without a function, an extension of a host
  // class the sweep has no object of, a class this host did not register.
  std::string unreachable;
  bool classNotRegistered = false;

  std::string Describe() const;
  bool OnInstance() const { return cls != nullptr && kind != MemberKind::ExtensionMethod &&
                                   kind != MemberKind::ExtensionSetter; }
  bool OnHostObject() const { return kind == MemberKind::ExtensionMethod || kind == MemberKind::ExtensionSetter; }
  bool Is(const char* ownerName, const char* name) const;
};

// What a plug-in registered, kept by address relative to its library, so that
// the same records can be found again after the library is loaded afresh into
// a host that let it register less (or nothing).
struct Catalogue {
  std::string dll;
  std::vector<rbhost::Registration> registrations;
  uintptr_t base = 0;

  static Catalogue Of(const rbhost::Host& host, const std::string& dll);
  // The records at their addresses in the library as it is loaded now.
  std::vector<rbhost::Registration> Rebased() const;
};

// Every function named in `registrations`, those the sweep cannot call
// included with the reason. Class members can be called only when the class
// is registered in `host` (the host cannot make instances of anything else).
std::vector<Member> Discover(const rbhost::Host& host, const std::vector<rbhost::Registration>& registrations);

// The host classes the sweep has objects of, to extend.
bool SweepHasObjectsOf(const std::string& hostClass);

// Services the host under test does not give (withheld, or answering nil).
struct Conditions {
  bool all = false;
  std::set<std::string> missing;
  bool Lacks(const std::string& service) const { return all || missing.count(service) != 0; }
  bool Normal() const { return !all && missing.empty(); }
  // A host that takes no references back cannot end balanced: what a
  // plug-in would have released stays held. Releasing too much is still
  // caught.
  bool TakesReferencesBack() const { return !Lacks("REALUnlockString") && !Lacks("REALUnlockObject"); }
  std::string Describe() const;
};

// The values a sweep reaches for, owned while the host lives. Objects of the
// host's own classes are made under the scratch folder.
struct Fixtures {
  Fixtures(rbhost::Host& host, const std::string& scratchName);
  ~Fixtures();

  rbhost::Host& host;
  rbtest::ScratchFolder scratch;
  std::string scratchPath;   // the folder, without a trailing backslash
  std::string existingFile;  // a small text file in it
  std::vector<rbhost::Value> folderItems;   // file, folder, missing, blank-named, "", 64 KB path
  std::vector<rbhost::Value> memoryBlocks;  // 0, 1, 16 and 65536 bytes
  std::vector<rbhost::Value> windows;       // a native window, one without a handle
  char previousDirectory[MAX_PATH] = {};
};

// nil, 0, false, 0.0 or no result: what a member answers when it cannot work.
bool IsEmpty(const rbhost::Value& v);
// The text of a string value ("" for nil).
std::string TextOf(rbhost::Host& host, const rbhost::Value& v);

// The hostile values of one BASIC type, the first a normal one.
std::vector<rbhost::Value> HostileStrings(rbhost::Host& host);
std::vector<rbhost::Value> HostileValues(rbhost::BasicType type);

// What a plug-in's test adds to the generic sweep: the receivers and normal
// values of its members, the adjustments that keep side effects inside the
// sandbox, and what each member must answer.
struct Sandbox {
  // Further receivers for a member (instances the plug-in made, set up in the
  // sandbox); the sweep always adds an instance made as BASIC `new` makes it.
  std::function<std::vector<rbhost::Value>(const Member&)> receivers;
  // One normal argument list for a member, or empty for the defaults.
  std::function<std::vector<rbhost::Value>(const Member&)> normalArguments;
  // Rewrites arguments whose side effects would leave the sandbox.
  std::function<void(const Member&, std::vector<rbhost::Value>&)> adjust;
  // Called before each call with its receiver and its arguments, which it
  // may rewrite where the receiver's state would make a call unsafe.
  std::function<void(const Member&, const rbhost::Value& self, std::vector<rbhost::Value>& args)> prepare;
  // What the member answered; empty when that is right.
  std::function<std::string(const Member&, const rbhost::Value& self, const std::vector<rbhost::Value>& args,
                            const rbhost::Value& result, const Conditions&)>
      check;
  // How often the flatness loop calls a member: 0 leaves it out, a positive
  // count is kept; unset or negative, 100,000 calls, fewer for a function too
  // slow for that in the time the program allows.
  std::function<int(const Member&)> repetitions;
  // Removes what the sweep left in the sandbox.
  std::function<void()> cleanUp;
};

// Supplied by each plug-in's sandbox file.
extern const char* const kPluginDll;
Sandbox MakeSandbox(rbhost::Host& host, Fixtures& fixtures);

// One fault the sweep found, with the member it belongs to.
struct Finding {
  std::string member;  // Member::Describe()
  std::string what;
};

struct SweepReport {
  int calls = 0;
  std::vector<int> callsPerMember;  // in the order of the members swept
  // Members of classes this host did not register: not callable, counted.
  int notRegistered = 0;
  std::vector<Finding> failures;
};

// Calls every member with every argument set, in the order found. After each
// member every reference held before is held as often as before, nothing
// more is held, and the process heaps are valid. A member that received no
// call is a failure, unless its class is not registered (then counted).
SweepReport Sweep(rbhost::Host& host, Fixtures& fixtures, Sandbox& sandbox, const std::vector<Member>& members,
                  const Conditions& conditions);

// One call of a member with its normal arguments on its first receiver; the
// flatness loops repeat it. It refers to `member`, which must outlive it.
std::function<void()> NormalCall(rbhost::Host& host, Fixtures& fixtures, Sandbox& sandbox, const Member& member);

// Every heap of the process passes HeapValidate.
bool HeapsValid(std::string* which = nullptr);

}  // namespace hostile
