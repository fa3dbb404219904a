#include "sweep.h"

#include <algorithm>
#include <map>

#include "call_guard.h"
#include "process_state.h"

namespace rbcheck {

using rbhost::BasicType;
using rbhost::Value;

std::string Conditions::Describe() const {
  if (all) return "a host that gives no service";
  if (missing.empty()) return "a normal host";
  std::string text = "a host without";
  for (const auto& s : missing) text += " " + s;
  return text;
}

std::vector<Member> Discover(const rbhost::Host& host, const std::vector<rbhost::Registration>& registrations) {
  std::vector<Member> out = rbhost::MemberTable(registrations).All();
  for (Member& m : out) {
    if (!m.declaration) {
      m.unreachable = "its declaration does not parse (" + m.declarationError + ")";
    } else if (!m.function) {
      m.unreachable = "its record names no function";
    } else if (m.OnHostObject() && !HasObjectsOf(m.OwnerName())) {
      m.unreachable = "it extends " + m.OwnerName() + ", a host class the checker has no object of";
    } else if (m.OnInstance() && (!m.owner->name || !host.FindClass(m.owner->name))) {
      m.unreachable = "its class is not registered in this host";
      m.classNotRegistered = true;
    } else if (m.OnInstance() && host.FindClass(m.owner->name) != m.owner) {
      m.unreachable = "another class of the same name hides its class";
    }
  }
  return out;
}

namespace {

bool TakesNoArguments(const Member& m) {
  return m.kind == MemberKind::Constructor || m.kind == MemberKind::Destructor || m.kind == MemberKind::Getter;
}

// The normal list, then each parameter in turn through its candidates with
// the others normal, then all parameters stepping through together.
std::vector<std::vector<Value>> ArgumentSets(rbhost::Host& host, Fixtures& fx, Profile& profile, const Member& m) {
  const auto& params = m.declaration->parameters;
  std::vector<std::vector<Value>> candidates;
  for (const auto& p : params) candidates.push_back(Candidates(host, fx, p));
  std::vector<Value> normal;
  for (const auto& c : candidates) normal.push_back(c.empty() ? Value() : c[0]);
  if (profile.normalArguments) {
    std::vector<Value> given = profile.normalArguments(m);
    if (given.size() == params.size()) normal = given;
  }
  std::vector<std::vector<Value>> sets{normal};
  size_t longest = 0;
  for (size_t i = 0; i < params.size(); ++i) {
    longest = std::max(longest, candidates[i].size());
    for (size_t k = 1; k < candidates[i].size(); ++k) {
      std::vector<Value> s = normal;
      s[i] = candidates[i][k];
      sets.push_back(std::move(s));
    }
  }
  if (params.size() > 1) {
    for (size_t k = 1; k < longest; ++k) {
      std::vector<Value> s;
      for (const auto& c : candidates) s.push_back(c.empty() ? Value() : c[k % c.size()]);
      sets.push_back(std::move(s));
    }
  }
  if (profile.adjust) {
    for (auto& s : sets) profile.adjust(m, s);
  }
  return sets;
}

std::vector<std::vector<Value>> RandomSets(rbhost::Host& host, Fixtures& fx, Profile& profile, const Member& m,
                                           int count, std::mt19937& random) {
  std::vector<std::vector<Value>> sets;
  for (int i = 0; i < count; ++i) {
    std::vector<Value> s;
    for (const auto& p : m.declaration->parameters) s.push_back(RandomValue(host, fx, p, random));
    if (profile.adjust) profile.adjust(m, s);
    sets.push_back(std::move(s));
  }
  return sets;
}

std::vector<Value> Receivers(rbhost::Host& host, Fixtures& fx, Profile& profile, const Member& m) {
  std::vector<Value> out;
  const std::string owner = m.OwnerName();
  if (m.OnInstance()) {
    out.push_back(Value::AdoptObject(host.NewInstance(owner)));
  } else if (m.OnHostObject()) {
    if (rbhost::SameName(owner, "systemclass")) out.push_back(Value::RetainObject(host.SystemObject()));
    if (rbhost::SameName(owner, "folderitem")) out = fx.folderItems;
    if (rbhost::SameName(owner, "window")) out = fx.windows;
    if (rbhost::SameName(owner, "memoryblock")) out = fx.memoryBlocks;
  } else {
    out.push_back(Value::NilObject());  // global: no receiver
  }
  if (profile.receivers && m.kind != MemberKind::GlobalMethod) {
    for (auto& r : profile.receivers(m)) {
      if (r.object()) out.push_back(std::move(r));
    }
  }
  return out;
}

// The arguments of a call as a reader writes them, the receiver first when
// it is one of several.
std::string CallArguments(rbhost::Host& host, bool showSelf, const Value& self, const std::vector<Value>& args) {
  std::string text = DescribeArguments(host, args);
  if (showSelf) text = "on " + DescribeValue(host, self) + (text.empty() ? "" : ": " + text);
  return text;
}

// A result that crosses the boundary must be a live reference of the
// declared type.
std::string CheckResultType(rbhost::Host& host, const rbhost::Declaration& d, const Value& result) {
  if (d.result == BasicType::String && result.string() && host.RefCount(result.string()) <= 0)
    return "returned a string that is not live";
  if (d.result != BasicType::Object || !result.object()) return "";
  HostObject o = result.object();
  if (host.RefCount(o) <= 0) return "returned an object that is not live";
  const std::string& type = d.resultTypeName;
  auto kind = host.KindOf(o);
  if (rbhost::SameName(type, "folderitem") && kind != rbhost::ObjectKind::FolderItem)
    return "returned something other than a folder item";
  if (rbhost::SameName(type, "memoryblock") && kind != rbhost::ObjectKind::MemoryBlock)
    return "returned something other than a memory block";
  if (host.FindClass(type) && !rbhost::ObjectIsA(host, o, type)) return "returned an object that is not a " + type;
  return "";
}

Value CallOnce(rbhost::Host& host, const Member& m, const Value& self, const std::vector<Value>& args) {
  switch (m.kind) {
    case MemberKind::Constructor:
    case MemberKind::Destructor: return Value::AdoptObject(host.NewInstance(m.OwnerName()));
    case MemberKind::Getter: return host.InvokeGetter(*m.property, self.object());
    case MemberKind::Setter:
      host.InvokeSetter(*m.property, self.object(), args.empty() ? Value() : args[0]);
      return Value();
    case MemberKind::GlobalMethod: return host.Invoke(m.function, *m.declaration, nullptr, true, args);
    default: return host.Invoke(m.function, *m.declaration, self.object(), false, args);
  }
}

// What each live string and object holds, with a description that outlives it.
struct HeldReference {
  int references;
  std::string what;
};
using HeldReferences = std::map<const void*, HeldReference>;

HeldReferences Held(rbhost::Host& host) {
  HeldReferences held;
  for (const auto& h : host.HeldReferences()) {
    std::string what;
    if (h.isString) {
      std::string text = host.Text(static_cast<HostString>(const_cast<void*>(h.address)));
      what = "string \"" + text.substr(0, 24) + (text.size() > 24 ? "...\"" : "\"");
    } else {
      what = DescribeValue(host, Value::RetainObject(static_cast<HostObject>(const_cast<void*>(h.address))));
    }
    held[h.address] = HeldReference{h.references, what};
  }
  return held;
}

// Each reference whose count changed, by itself: one kept too many and one
// released too often do not cancel. A host that takes no references back
// cannot end balanced, so only releases are compared then.
std::vector<std::string> ReferenceChanges(const HeldReferences& before, const HeldReferences& after,
                                          bool releasesOnly) {
  std::vector<std::string> changes;
  auto say = [&](const std::string& what, int from, int to) {
    if (releasesOnly && to > from) return;
    changes.push_back(what + (to > from ? " left held: " : " released too often: ") + std::to_string(from) + " -> " +
                      std::to_string(to) + " references");
  };
  for (const auto& [address, b] : before) {
    auto a = after.find(address);
    const int now = a == after.end() ? 0 : a->second.references;
    if (now != b.references) say(b.what, b.references, now);
  }
  for (const auto& [address, a] : after) {
    if (!before.count(address) && a.references != 0) say(a.what, 0, a.references);
  }
  return changes;
}

// The destructor of the class a member belongs to.
const Member* DestructorOf(const std::vector<Member>& members, const Member& m) {
  if (!m.OnInstance()) return nullptr;
  for (const Member& d : members) {
    if (d.kind == MemberKind::Destructor && d.owner == m.owner) return &d;
  }
  return nullptr;
}

}  // namespace

bool HeapsValid(std::string* which) {
  HANDLE heaps[256];
  DWORD n = GetProcessHeaps(256, heaps);
  for (DWORD i = 0; i < n && i < 256; ++i) {
    if (!HeapValidate(heaps[i], 0, nullptr)) {
      if (which) *which = "heap " + std::to_string(i) + (heaps[i] == GetProcessHeap() ? " (the process heap)" : "");
      return false;
    }
  }
  return true;
}

SweepReport Sweep(rbhost::Host& host, Fixtures& fx, Profile& profile, const std::vector<Member>& members,
                  const Conditions& conditions, const SweepOptions& options) {
  SweepReport report;
  report.callsPerMember.assign(members.size(), 0);
  CallGuard guard;
  const Member* current = nullptr;
  std::string currentArguments;
  auto fail = [&](const Member* m, const std::string& arguments, const std::string& what) {
    report.findings.push_back(
        Finding{Status::Failed, m ? m->BasicName() : "", arguments, what + " (" + conditions.Describe() + ")"});
  };
  // What a call left changed in the process or in its string arguments.
  auto watched = [&](ProcessWatch& watch, const Member& m, const std::string& arguments) {
    std::vector<std::string> threads;
    for (const auto& change : watch.Changes(&threads)) fail(&m, arguments, change);
    for (const auto& t : threads)
      report.findings.push_back(
          Finding{Status::Warning, m.BasicName(), arguments, t + " (" + conditions.Describe() + ")"});
    if (watch.StartedThreads()) report.threadStarters.insert(m.BasicName());
  };
  auto previousHandler = host.ViolationHandler();
  host.SetViolationHandler([&](const std::string& message) { fail(current, currentArguments, "host: " + message); });
  for (size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    if (!m.unreachable.empty()) {
      if (m.classNotRegistered) {
        ++report.notRegistered;
      } else if (m.OnHostObject() && m.declaration && m.function) {
        // The plug-in may well be right; the checker cannot make the object.
        report.findings.push_back(Finding{Status::Warning, m.BasicName(), "", "not called: " + m.unreachable});
      } else {
        fail(&m, "", "never called: " + m.unreachable);
      }
      continue;
    }
    if (options.skipMembers.count(i)) continue;
    current = &m;
    const Member* destructor = DestructorOf(members, m);
    const HeldReferences before = Held(host);
    {
      // A constructor or destructor is called through New and the last
      // release of an instance of its own, not on a receiver.
      std::vector<Value> receivers = m.kind == MemberKind::Constructor || m.kind == MemberKind::Destructor
                                         ? std::vector<Value>{Value::NilObject()}
                                         : Receivers(host, fx, profile, m);
      std::mt19937 random(options.seed ^ (static_cast<uint32_t>(i) * 0x9E3779B9u));
      std::vector<std::vector<Value>> sets;
      if (options.randomCalls > 0) {
        if (!TakesNoArguments(m) && !m.declaration->parameters.empty())
          sets = RandomSets(host, fx, profile, m, options.randomCalls, random);
      } else {
        sets = TakesNoArguments(m) ? std::vector<std::vector<Value>>{{}} : ArgumentSets(host, fx, profile, m);
      }
      for (const Value& self : receivers) {
        for (const auto& set : sets) {
          std::vector<Value> args = set;
          if (profile.prepare) profile.prepare(m, self, args);
          currentArguments = CallArguments(host, m.OnHostObject() || receivers.size() > 1, self, args);
          ProcessWatch watch(host, args, options.processState, ModuleOf(m.function));
          guard.Enter(m.BasicName(), currentArguments, conditions.Describe(), static_cast<int>(i));
          // For a constructor or destructor this is the instance made for it;
          // the member itself answers nothing.
          Value made = CallOnce(host, m, self, args);
          guard.Leave();
          watched(watch, m, currentArguments);
          ++report.calls;
          ++report.callsPerMember[i];
          const bool answers = m.kind != MemberKind::Constructor && m.kind != MemberKind::Destructor;
          const Value result = answers ? made : Value();
          std::string problem = CheckResultType(host, *m.declaration, result);
          if (problem.empty() && profile.check) problem = profile.check(m, self, args, result, conditions);
          if (!problem.empty()) fail(&m, currentArguments, problem + " (answered " + DescribeValue(host, result) + ")");
          // An instance made for a constructor or destructor goes as BASIC
          // lets it go: its destructor runs, and answers for what happens
          // there. (Receivers let go after other members' calls answer to
          // those members: what they left in the instance is theirs.)
          if (destructor && !answers) {
            current = destructor;
            ProcessWatch ended(host, {}, options.processState, ModuleOf(destructor->function));
            guard.Enter(destructor->BasicName(), "", conditions.Describe(), static_cast<int>(i));
            made = Value();
            guard.Leave();
            watched(ended, *destructor, "");
            current = &m;
          }
        }
      }
      currentArguments.clear();
    }
    current = &m;
    for (const auto& change : ReferenceChanges(before, Held(host), !conditions.TakesReferencesBack()))
      fail(&m, "", change);
    std::string heap;
    if (!HeapsValid(&heap)) fail(&m, "", heap + " fails HeapValidate afterwards");
    if (report.callsPerMember[i] == 0 && options.randomCalls == 0) fail(&m, "", "never called: no receiver was found");
    current = nullptr;
  }
  host.SetViolationHandler(previousHandler);
  return report;
}

std::function<void()> NormalCall(rbhost::Host& host, Fixtures& fx, Profile& profile, const Member& m) {
  std::vector<Value> receivers = Receivers(host, fx, profile, m);
  // On an instance, the profile's first receiver (one the plug-in made) is
  // the normal one; on a host object, the first of the fixtures.
  Value self = receivers.empty() ? Value() : receivers[m.OnInstance() && receivers.size() > 1 ? 1 : 0];
  std::vector<Value> args;
  if (!TakesNoArguments(m)) args = ArgumentSets(host, fx, profile, m).front();
  rbhost::Host* h = &host;
  const Member* member = &m;
  if (profile.prepare) profile.prepare(m, self, args);
  return [h, member, self, args] { Value result = CallOnce(*h, *member, self, args); };
}

}  // namespace rbcheck
