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
  // The host fills what it frees with 0xDD: a run of them read from a
  // released string's bytes.
  if (d.result == BasicType::String && result.string() &&
      host.Text(result.string()).find(std::string(8, '\xDD')) != std::string::npos)
    return "returned bytes of memory the host had freed (0xDD...): a string read after its last reference was "
           "given back";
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

std::set<HANDLE> InvalidHeaps() {
  std::set<HANDLE> invalid;
  HANDLE heaps[256];
  const DWORD n = GetProcessHeaps(256, heaps);
  for (DWORD i = 0; i < n && i < 256; ++i) {
    if (!HeapValidate(heaps[i], 0, nullptr)) invalid.insert(heaps[i]);
  }
  return invalid;
}

namespace {

// Everything one sweep shares: who answers for what the host sees, and
// which heaps were already found damaged (each is blamed once, on the call
// after which it first fails).
class SweepState {
 public:
  SweepState(rbhost::Host& host, Fixtures& fx, Profile& profile, const std::vector<Member>& members,
             const Conditions& conditions, SweepReport& report, bool processState)
      : host_(host), fx_(fx), profile_(profile), members_(members), conditions_(conditions), report_(report),
        processState_(processState), brokenHeaps_(InvalidHeaps()) {
    previousHandler_ = host.ViolationHandler();
    host.SetViolationHandler([this](const std::string& message) {
      if (!quiet_) Fail(current_, arguments_, "host: " + message);
    });
  }
  ~SweepState() { host_.SetViolationHandler(previousHandler_); }

  void Fail(const Member* m, const std::string& arguments, const std::string& what) {
    if (m && m->kind == MemberKind::Destructor) destructorBlamed_ = true;
    report_.findings.push_back(
        Finding{Status::Failed, m ? m->BasicName() : "", arguments, what + " (" + conditions_.Describe() + ")"});
  }

  // Heaps that fail validation now and did not before: damage made by `m`.
  void CheckHeaps(const Member* m, const std::string& arguments) {
    for (HANDLE heap : InvalidHeaps()) {
      if (!brokenHeaps_.insert(heap).second) continue;
      if (m) damagedHeaps_.insert(m);
      Fail(m, arguments,
           std::string(heap == GetProcessHeap() ? "the process heap" : "a heap of the process") +
               " fails HeapValidate after this call: memory was written outside its block");
    }
  }

  // What a call left changed in the process or in its string arguments.
  void Watched(ProcessWatch& watch, const Member& m, const std::string& arguments) {
    std::vector<std::string> threads;
    for (const auto& change : watch.Changes(&threads)) Fail(&m, arguments, change);
    for (const auto& t : threads)
      report_.findings.push_back(
          Finding{Status::Warning, m.BasicName(), arguments, t + " (" + conditions_.Describe() + ")"});
    if (watch.StartedThreads()) report_.threadStarters.insert(m.BasicName());
  }

  // One call under the guard; its result checked, then let go.
  void Call(size_t index, const Member& m, const Value& self, std::vector<Value> args, bool showSelf) {
    if (profile_.prepare) profile_.prepare(m, self, args);
    arguments_ = CallArguments(host_, showSelf, self, args);
    current_ = &m;
    ProcessWatch watch(host_, args, processState_, ModuleOf(m.function));
    guard_.Enter(m.BasicName(), arguments_, conditions_.Describe(), static_cast<int>(index));
    // For a constructor or destructor this is the instance made for it;
    // the member itself answers nothing.
    Value made = CallOnce(host_, m, self, args);
    guard_.Leave();
    Watched(watch, m, arguments_);
    ++report_.calls;
    ++report_.callsPerMember[index];
    const bool answers = m.kind != MemberKind::Constructor && m.kind != MemberKind::Destructor;
    const Value result = answers ? made : Value();
    std::string problem = CheckResultType(host_, *m.declaration, result);
    if (problem.empty() && profile_.check) problem = profile_.check(m, self, args, result, conditions_);
    if (!problem.empty()) Fail(&m, arguments_, problem + " (answered " + DescribeValue(host_, result) + ")");
    for (const Value* instance : std::initializer_list<const Value*>{&self, &made}) {
      if (instance->object() && !host_.GuardIntact(instance->object()) && guardsBroken_.insert(instance->object()).second)
        Fail(&m, arguments_, "wrote past the end of the instance data (the host's guard band after it was changed)");
    }
    CheckHeaps(&m, arguments_);
    // An instance made for a constructor or destructor goes as BASIC lets
    // it go: its destructor runs, and answers for what happens there.
    if (!answers) LetGo(index, m, &made);
  }

  // Lets go of instances of `m`'s class (receivers after `m`'s calls, or
  // the instance made for a constructor): the destructor runs, and answers
  // for what happens there.
  template <typename Values>
  void LetGo(size_t index, const Member& m, Values* values) {
    const Member* destructor = DestructorOf(members_, m);
    if (!destructor) {
      *values = Values();
      return;
    }
    const Member* previous = current_;
    const std::string previousArguments = arguments_;
    // What the host sees then is the destructor's doing after a setter or
    // on a fresh instance; after a method or getter, what that member left
    // in the instance (a string kept without a reference, say) is its own.
    const bool tearsDownSetState = m.kind == MemberKind::Setter || m.kind == MemberKind::Constructor ||
                                   m.kind == MemberKind::Destructor;
    current_ = tearsDownSetState ? destructor : &m;
    arguments_ = m.kind == MemberKind::Constructor || m.kind == MemberKind::Destructor
                     ? ""
                     : "an instance after " + m.BasicName() + "'s calls";
    ProcessWatch ended(host_, {}, processState_, ModuleOf(destructor->function));
    guard_.Enter(destructor->BasicName(), arguments_, conditions_.Describe(), static_cast<int>(index));
    *values = Values();
    guard_.Leave();
    Watched(ended, *destructor, arguments_);
    CheckHeaps(destructor, arguments_);
    current_ = previous;
    arguments_ = previousArguments;
  }

  // Normal and hostile arguments (or random ones) on fresh receivers.
  void SweepMember(size_t i, const SweepOptions& options) {
    const Member& m = members_[i];
    destructorBlamed_ = false;
    const HeldReferences before = Held(host_);
    // A constructor or destructor is called through New and the last
    // release of an instance of its own, not on a receiver.
    std::vector<Value> receivers = m.kind == MemberKind::Constructor || m.kind == MemberKind::Destructor
                                       ? std::vector<Value>{Value::NilObject()}
                                       : Receivers(host_, fx_, profile_, m);
    std::mt19937 random(options.seed ^ (static_cast<uint32_t>(i) * 0x9E3779B9u));
    std::vector<std::vector<Value>> sets;
    if (options.randomCalls > 0) {
      if (!TakesNoArguments(m) && !m.declaration->parameters.empty())
        sets = RandomSets(host_, fx_, profile_, m, options.randomCalls, random);
    } else {
      sets = TakesNoArguments(m) ? std::vector<std::vector<Value>>{{}} : ArgumentSets(host_, fx_, profile_, m);
    }
    const HeldReferences beforeCalls = Held(host_);  // the arguments' own references among them
    for (const Value& self : receivers) {
      for (const auto& set : sets) Call(i, m, self, set, m.OnHostObject() || receivers.size() > 1);
    }
    arguments_.clear();
    if (m.OnInstance()) LetGo(i, m, &receivers);
    receivers.clear();
    // After a setter, the instance's destructor gives back what the setter
    // took: an argument the check still holds must still be held at least
    // as often as the check holds it.
    const Member* destructor = DestructorOf(members_, m);
    if (destructor && m.kind == MemberKind::Setter && conditions_.CountsReferences()) {
      std::map<const void*, int> holds;
      for (const auto& set : sets) {
        for (const Value& v : set) {
          if (v.string()) ++holds[v.string()];
          if (v.object()) ++holds[v.object()];
        }
      }
      const HeldReferences now = Held(host_);
      for (const auto& [address, count] : holds) {
        auto a = now.find(address);
        const int left = a == now.end() ? 0 : a->second.references;
        if (left >= count) continue;
        destructorBlamed_ = true;
        const auto b = beforeCalls.find(address);
        Fail(destructor, "an instance after " + m.BasicName() + "'s calls",
             (b == beforeCalls.end() ? std::string("an argument") : b->second.what) +
                 " released too often: the check holds " + std::to_string(count) + " reference(s), " +
                 std::to_string(left) + " left");
      }
      if (destructorBlamed_) current_ = destructor;
    }
    sets.clear();
    // What changed in the references held: the destructor's doing when it
    // was caught releasing what it did not hold, else the member's.
    if (conditions_.CountsReferences() && !destructorBlamed_) {
      for (const auto& change : ReferenceChanges(before, Held(host_), false)) Fail(&m, "", change);
    }
    if (report_.callsPerMember[i] == 0 && options.randomCalls == 0) Fail(&m, "", "never called: no receiver was found");
    current_ = nullptr;
  }

  // Objects with something in them: each class's setters called with
  // normal values on one instance, then its getters and methods. A getter
  // must give the caller a reference of its own, so that letting go of what
  // it answered changes nothing the instance holds.
  void SweepFilledObjects(const std::set<size_t>& skip) {
    std::vector<const ClassRecord*> classes;
    for (const Member& m : members_) {
      if (m.OnInstance() && m.unreachable.empty() && std::find(classes.begin(), classes.end(), m.owner) == classes.end())
        classes.push_back(m.owner);
    }
    for (const ClassRecord* owner : classes) {
      std::vector<size_t> setters, others;
      for (size_t i = 0; i < members_.size(); ++i) {
        const Member& m = members_[i];
        // A member that damaged a heap has shown what it does; calling it
        // again would only crash on its own damage.
        if (m.owner != owner || !m.unreachable.empty() || skip.count(i) || !m.OnInstance() ||
            damagedHeaps_.count(&m))
          continue;
        if (m.kind == MemberKind::Setter) setters.push_back(i);
        if (m.kind == MemberKind::Getter || m.kind == MemberKind::Method) others.push_back(i);
      }
      if (setters.empty()) continue;
      // An instance of its own for each, so that what one member leaves in
      // it is not another's.
      for (size_t i : others) {
        Value instance = Value::AdoptObject(host_.NewInstance(owner->name));
        if (!instance.object()) break;
        for (size_t setter : setters) Call(setter, members_[setter], instance, NormalArguments(setter), true);
        const HeldReferences before = Held(host_);
        Call(i, members_[i], instance, NormalArguments(i), true);
        if (members_[i].kind == MemberKind::Getter && conditions_.CountsReferences()) {
          for (const auto& change : ReferenceChanges(before, Held(host_), false))
            Fail(&members_[i], arguments_, change + ", read after every property was set");
        }
        // What the teardown shows was seen where each member was swept on
        // its own; here it could not be told whose it is.
        quiet_ = true;
        LetGo(i, members_[i], &instance);
        quiet_ = false;
      }
    }
    current_ = nullptr;
  }

 private:
  // Made while the member answers for what the host sees: an argument a
  // member broke earlier (a fixture it released) is its own doing.
  std::vector<Value> NormalArguments(size_t index) {
    const Member& m = members_[index];
    current_ = &m;
    arguments_.clear();
    if (TakesNoArguments(m)) return {};
    std::vector<std::vector<Value>> sets = ArgumentSets(host_, fx_, profile_, m);
    return sets.empty() ? std::vector<Value>{} : sets.front();
  }

  rbhost::Host& host_;
  Fixtures& fx_;
  Profile& profile_;
  const std::vector<Member>& members_;
  const Conditions& conditions_;
  SweepReport& report_;
  bool processState_;
  std::set<HANDLE> brokenHeaps_;
  std::set<const Member*> damagedHeaps_;
  std::set<HostObject> guardsBroken_;  // each reported once  // members after whose calls a heap first failed
  std::function<void(const std::string&)> previousHandler_;
  CallGuard guard_;
  const Member* current_ = nullptr;
  std::string arguments_;
  bool destructorBlamed_ = false;
  bool quiet_ = false;
};

}  // namespace

SweepReport Sweep(rbhost::Host& host, Fixtures& fx, Profile& profile, const std::vector<Member>& members,
                  const Conditions& conditions, const SweepOptions& options) {
  SweepReport report;
  report.callsPerMember.assign(members.size(), 0);
  SweepState state(host, fx, profile, members, conditions, report, options.processState);
  for (size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    if (!m.unreachable.empty()) {
      if (m.classNotRegistered) {
        ++report.notRegistered;
      } else if (m.OnHostObject() && m.declaration && m.function) {
        // The plug-in may well be right; the checker cannot make the object.
        report.findings.push_back(Finding{Status::Warning, m.BasicName(), "", "not called: " + m.unreachable});
      } else {
        state.Fail(&m, "", "never called: " + m.unreachable);
      }
      continue;
    }
    if (options.skipMembers.count(i)) continue;
    state.SweepMember(i, options);
  }
  if (options.randomCalls == 0) state.SweepFilledObjects(options.skipMembers);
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
