/*
 * Turns a plug-in's registration records into a list of callable members, then calls each one
 * through the host with every pairing of its receivers and argument sets. For each member, Sweep
 * records the references the host holds and builds receivers from the fixtures and the sandbox
 * hooks. It makes argument sets from normal and hostile candidates, runs each call inside a
 * CallGuard, and checks the answer. It then compares the references held and validates the process
 * heaps. Fixtures must exist first, because their constructor moves the current directory into the
 * scratch folder. Sweep routes host-ledger violations into its report and hands them back to
 * ADD_FAILURE before it returns.
 */
#include "sweep.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>

#include "call_guard.h"

namespace hostile {

using rbhost::BasicType;
using rbhost::Value;

// ---------------------------------------------------------------- members

bool Member::Is(const char* ownerName, const char* name) const {
  // Both the owner and the declared name are compared with rbhost::SameName.
  return rbhost::SameName(owner, ownerName) && rbhost::SameName(declaration.name, name);
}

std::string Member::Describe() const {
  // A global method has an empty owner, so no leading dot is added for it.
  std::string where = owner.empty() ? std::string() : owner + ".";
  switch (kind) {
    case MemberKind::Constructor: return owner + " constructor";
    case MemberKind::Destructor: return owner + " destructor";
    case MemberKind::Getter: return where + declaration.name + " (get)";
    case MemberKind::Setter: return where + declaration.name + " (set)";
    case MemberKind::ExtensionSetter: return where + declaration.name + " (assign)";
    // A method whose record carries declaration text is described by that text; otherwise only the
    // name is used.
    default: return where + (method && method->declaration ? method->declaration : declaration.name);
  }
}

std::string Conditions::Describe() const {
  // `all` takes precedence over the contents of `missing`.
  if (all) return "a host that gives no service";
  if (missing.empty()) return "a normal host";
  std::string text = "a host without";
  // `missing` is a std::set, so each name appears once and in sorted order; for example {"B", "A"}
  // gives "a host without A B".
  for (const auto& s : missing) text += " " + s;
  return text;
}

Catalogue Catalogue::Of(const rbhost::Host& host, const std::string& dll) {
  Catalogue c;
  c.dll = dll;
  // The load address at capture time; this is 0 if the library is not loaded then.
  c.base = reinterpret_cast<uintptr_t>(GetModuleHandleA(dll.c_str()));
  for (const auto& r : host.Registrations()) {
    // Only registrations whose plugin string equals `dll` exactly are kept.
    if (r.plugin == dll) c.registrations.push_back(r);
  }
  return c;
}

std::vector<rbhost::Registration> Catalogue::Rebased() const {
  const uintptr_t now = reinterpret_cast<uintptr_t>(GetModuleHandleA(dll.c_str()));
  std::vector<rbhost::Registration> out = registrations;
  // When the library is not loaded now, no address can be mapped, so nothing is returned.
  if (now == 0) return {};
  for (auto& r : out) {
    // Each record keeps its offset from the library's base. With base 0x10000000, a record at
    // 0x10004000 and the library now at 0x20000000, the record moves to 0x20004000. Null record
    // pointers stay null.
    if (r.classRecord)
      r.classRecord = reinterpret_cast<ClassRecord*>(reinterpret_cast<uintptr_t>(r.classRecord) - base + now);
    if (r.methodRecord)
      r.methodRecord = reinterpret_cast<MethodRecord*>(reinterpret_cast<uintptr_t>(r.methodRecord) - base + now);
  }
  return out;
}

bool SweepHasObjectsOf(const std::string& hostClass) {
  // These are the host classes for which Fixtures or Receivers supply objects.
  for (const char* name : {"systemclass", "folderitem", "window", "memoryblock"}) {
    if (rbhost::SameName(hostClass, name)) return true;
  }
  return false;
}

// Every member in the table is kept, callable or not. The checks run in order and the first match
// sets `unreachable`, so a member with no declaration is never tested for its class.
std::vector<Member> Discover(const rbhost::Host& host, const std::vector<rbhost::Registration>& registrations) {
  std::vector<Member> out;
  const rbhost::MemberTable table(registrations);
  for (const rbhost::Member& m : table.All()) {
    // A member without a parsed declaration starts from a default Declaration and takes its name
    // from the record.
    Member member{m.kind, m.OwnerName(), m.owner, m.method, m.property, m.function,
                  m.declaration ? *m.declaration : rbhost::Declaration(), std::string(), false};
    if (!m.declaration) {
      member.declaration.name = m.Name();
      member.unreachable = "its declaration does not parse (" + m.declarationError + ")";
    } else if (!m.function) {
      member.unreachable = "its record names no function";
    } else if (member.OnHostObject() && !SweepHasObjectsOf(member.owner)) {
      member.unreachable = "it extends " + member.owner + ", a host class the sweep has no object of";
    } else if (member.OnInstance() && (!m.owner->name || !host.FindClass(m.owner->name))) {
      member.unreachable = "its class is not registered in this host";
      member.classNotRegistered = true;
    } else if (member.OnInstance() && host.FindClass(m.owner->name) != m.owner) {
      member.unreachable = "another class of the same name hides its class";
    }
    out.push_back(std::move(member));
  }
  return out;
}

// ---------------------------------------------------------------- values

namespace {
// Used both as the length of the long string and as the length of the long file-name component.
constexpr size_t kLongString = 64 * 1024;
}

// Writes two files into the scratch folder, changes the process-wide current directory, and makes
// the folder items, memory blocks and windows that candidates and receivers copy.
Fixtures::Fixtures(rbhost::Host& h, const std::string& scratchName) : host(h), scratch(scratchName) {
  scratchPath = scratch.path();
  existingFile = scratch.File("data.txt");
  rbtest::WriteFile(existingFile, "some text\r\n");
  rbtest::WriteFile(scratch.File("with blank.txt"), "x");
  // The buffer starts zeroed, so a failed GetCurrentDirectoryA leaves it empty and the destructor
  // skips the restore.
  GetCurrentDirectoryA(MAX_PATH, previousDirectory);
  // Relative paths that a hostile argument makes up land in the sandbox.
  SetCurrentDirectoryA(scratchPath.c_str());
  // The order matches the comment on folderItems: the existing file comes first because Candidates
  // treats the first entry as the normal value. The last path keeps its embedded NUL because the
  // length 3 is given.
  const std::string paths[] = {existingFile,
                               scratchPath,
                               scratch.File("missing.txt"),
                               scratch.File("with blank.txt"),
                               std::string(),
                               scratch.File(std::string(kLongString, 'A')),
                               scratch.File(std::string("a\0b", 3))};
  // The vectors keep these values for as long as the fixtures live, and candidates and receivers
  // copy from them.
  for (const auto& p : paths) folderItems.push_back(Value::AdoptObject(host.NewFolderItem(p)));
  // The 0-byte block comes first, so it is the normal memoryblock argument.
  for (int32_t size : {0, 1, 16, 65536}) memoryBlocks.push_back(Value::AdoptObject(host.NewMemoryBlock(size)));
  windows.push_back(Value::AdoptObject(host.NewWindow(true)));
  windows.push_back(Value::AdoptObject(host.NewWindow(false)));
}

Fixtures::~Fixtures() {
  // Restores the directory only when one was saved.
  if (previousDirectory[0]) SetCurrentDirectoryA(previousDirectory);
}

// A NaN double is not empty because NaN == 0 is false, while -0.0 is empty.
bool IsEmpty(const Value& v) {
  switch (v.type()) {
    case BasicType::Integer: return v.integer() == 0;
    case BasicType::Boolean: return !v.boolean();
    case BasicType::Double: return v.real() == 0;
    case BasicType::String:
    // A string or object counts as empty only when it is nil; a non-nil empty string does not.
    case BasicType::Object: return v.IsNil();
    case BasicType::None: return true;
  }
  // Reached only for a type value outside the listed cases.
  return false;
}

// Any value that is not a string gives "".
std::string TextOf(rbhost::Host& host, const Value& v) { return v.type() == BasicType::String ? host.Text(v.string()) : ""; }

std::vector<Value> HostileStrings(rbhost::Host& host) {
  // The first text is the normal one. Strings with embedded NULs are built with explicit lengths
  // so that their bytes after the NUL are kept.
  const std::string texts[] = {"normal text",
                               std::string(),
                               std::string(kLongString, 'A'),
                               std::string("ab\0cd", 5),
                               std::string(1, '\0'),
                               "\xC3\xA4\xFF\xFE high bytes",
                               "%s%n%x%d"};
  std::vector<Value> out;
  out.push_back(Value::AdoptString(host.NewString(texts[0])));
  // The nil string goes second, so the order is normal, nil, "", 64 KiB, embedded NUL, lone NUL,
  // high bytes, format specifiers: eight values in all.
  out.push_back(Value::NilString());
  // Starts at 1 because texts[0] was already added before the nil string.
  for (size_t i = 1; i < sizeof texts / sizeof texts[0]; ++i) out.push_back(Value::AdoptString(host.NewString(texts[i])));
  return out;
}

std::vector<Value> HostileValues(BasicType type) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  switch (type) {
    case BasicType::Integer: {
      std::vector<Value> v;
      // 1 comes first as the normal value, then zero, negative and the two int32 limits.
      for (int32_t i : {1, 0, -1, INT_MIN, INT_MAX}) v.push_back(Value::Integer(i));
      return v;
    }
    case BasicType::Boolean: return {Value::Boolean(true), Value::Boolean(false)};
    case BasicType::Double: {
      std::vector<Value> v;
      for (double d : {1.5, 0.0, -1.0, nan, inf, -inf, 1e300, -2.9, 9007199254740993.0}) v.push_back(Value::Double(d));
      return v;
    }
    // String, Object and None get no candidates here. A parameter with no candidates is passed a
    // default Value by ArgumentSets.
    default: return {};
  }
}

namespace {

// Candidates for one parameter, the first a normal value.
std::vector<Value> Candidates(rbhost::Host& host, Fixtures& fx, const rbhost::Parameter& p) {
  switch (p.type) {
    case BasicType::String: return HostileStrings(host);
    case BasicType::Object: {
      std::vector<Value> v;
      // Known host classes reuse the fixture lists. A class registered in the host gets one fresh
      // instance. Any other type name gets only nil, which then also serves as the normal value.
      if (rbhost::SameName(p.typeName, "folderitem")) {
        v = fx.folderItems;
      } else if (rbhost::SameName(p.typeName, "memoryblock")) {
        v = fx.memoryBlocks;
      } else if (rbhost::SameName(p.typeName, "window")) {
        v = fx.windows;
      } else if (host.FindClass(p.typeName)) {
        v.push_back(Value::AdoptObject(host.NewInstance(p.typeName)));
      }
      // Nil is always the last object candidate.
      v.push_back(Value::NilObject());
      return v;
    }
    default: return HostileValues(p.type);
  }
}

// The normal list, then each parameter in turn through its candidates with
// the others normal, then all parameters stepping through together.
std::vector<std::vector<Value>> ArgumentSets(rbhost::Host& host, Fixtures& fx, Sandbox& sandbox, const Member& m) {
  // For example, with an Integer parameter (5 candidates) and a Boolean one (2), this gives 1
  // normal set, 4 + 1 single-parameter variations, and then 4 combined sets for k = 1..4, each
  // [int[k], bool[k % 2]]: 10 sets.
  const auto& params = m.declaration.parameters;
  std::vector<std::vector<Value>> candidates;
  for (const auto& p : params) candidates.push_back(Candidates(host, fx, p));
  std::vector<Value> normal;
  // A parameter without candidates is passed a default Value.
  for (const auto& c : candidates) normal.push_back(c.empty() ? Value() : c[0]);
  if (sandbox.normalArguments) {
    std::vector<Value> given = sandbox.normalArguments(m);
    // A sandbox list of the wrong length is ignored. The single-parameter variations start from
    // this list, but the combined sets do not use it.
    if (given.size() == params.size()) normal = given;
  }
  std::vector<std::vector<Value>> sets{normal};
  size_t longest = 0;
  for (size_t i = 0; i < params.size(); ++i) {
    longest = std::max(longest, candidates[i].size());
    // k starts at 1 to skip candidate 0, which is already in the normal set.
    for (size_t k = 1; k < candidates[i].size(); ++k) {
      std::vector<Value> s = normal;
      s[i] = candidates[i][k];
      sets.push_back(std::move(s));
    }
  }
  // With a single parameter, the combined sets would repeat the variations already made.
  if (params.size() > 1) {
    for (size_t k = 1; k < longest; ++k) {
      std::vector<Value> s;
      // The modulo wraps the shorter candidate lists so that every set has one value for each
      // parameter.
      for (const auto& c : candidates) s.push_back(c.empty() ? Value() : c[k % c.size()]);
      sets.push_back(std::move(s));
    }
  }
  if (sandbox.adjust) {
    // Adjust runs on every set, the normal one included, after all sets are built.
    for (auto& s : sets) sandbox.adjust(m, s);
  }
  return sets;
}

std::vector<Value> Receivers(rbhost::Host& host, Fixtures& fx, Sandbox& sandbox, const Member& m) {
  std::vector<Value> out;
  if (m.OnInstance()) {
    // The fresh instance always comes first; NormalCall depends on sandbox receivers following it.
    out.push_back(Value::AdoptObject(host.NewInstance(m.owner)));
  } else if (m.OnHostObject()) {
    if (rbhost::SameName(m.owner, "systemclass")) out.push_back(Value::RetainObject(host.SystemObject()));
    // Assignment replaces `out`; an extension of any other host class gets no receiver here, and
    // Sweep reports that.
    if (rbhost::SameName(m.owner, "folderitem")) out = fx.folderItems;
    if (rbhost::SameName(m.owner, "window")) out = fx.windows;
    if (rbhost::SameName(m.owner, "memoryblock")) out = fx.memoryBlocks;
  } else {
    out.push_back(Value::NilObject());  // global: no receiver
  }
  // Global methods never get sandbox receivers, and sandbox receivers whose object is nil are
  // dropped.
  if (sandbox.receivers && m.kind != MemberKind::GlobalMethod) {
    for (auto& r : sandbox.receivers(m)) {
      if (r.object()) out.push_back(std::move(r));
    }
  }
  return out;
}

std::string DescribeObject(rbhost::Host& host, HostObject o) {
  switch (host.KindOf(o)) {
    case rbhost::ObjectKind::FolderItem: {
      std::string p = host.PathOf(o);
      // Paths are cut to 40 characters so that the 64 KiB fixture path does not flood messages.
      return "folderitem(" + (p.size() > 40 ? p.substr(0, 40) + "..." : p) + ")";
    }
    case rbhost::ObjectKind::MemoryBlock: return "memoryblock";
    case rbhost::ObjectKind::Window: return "window";
    case rbhost::ObjectKind::System: return "system";
    case rbhost::ObjectKind::Instance: {
      const ClassRecord* c = host.ClassOf(o);
      return std::string("instance of ") + (c && c->name ? c->name : "?");
    }
  }
  return "object";
}

std::string DescribeValue(rbhost::Host& host, const Value& v) {
  switch (v.type()) {
    case BasicType::Integer: return std::to_string(v.integer());
    case BasicType::Boolean: return v.boolean() ? "true" : "false";
    case BasicType::Double: {
      char text[40];
      std::snprintf(text, sizeof text, "%g", v.real());
      return text;
    }
    case BasicType::String: {
      if (!v.string()) return "nil";
      std::string t = host.Text(v.string());
      std::string shown;
      // Shows at most the first 24 bytes and writes NUL as \0; "ab\0cd" is shown as "ab\0cd" with
      // its length kept visible.
      for (char c : t.substr(0, 24)) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
      if (t.size() > 24) shown += "...(" + std::to_string(t.size()) + " bytes)";
      return "\"" + shown + "\"";
    }
    case BasicType::Object: return v.object() ? DescribeObject(host, v.object()) : "nil";
    case BasicType::None: return "-";
  }
  return "?";
}

std::string DescribeCall(rbhost::Host& host, const Member& m, const Value& self, const std::vector<Value>& args) {
  std::string text = m.Describe();
  // A nil or non-object receiver, such as a global method's, is left out of the text.
  if (!self.IsNil() && self.type() == BasicType::Object) text += " on " + DescribeValue(host, self);
  if (!args.empty()) {
    text += " with (";
    for (size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + DescribeValue(host, args[i]);
    text += ")";
  }
  return text;
}

// A result that crosses the boundary must be a live reference of the
// declared type.
std::string CheckResultType(rbhost::Host& host, const rbhost::Declaration& d, const Value& result) {
  // Only the liveness of a string result is checked, and a nil string passes.
  if (d.result == BasicType::String && result.string() && host.RefCount(result.string()) <= 0)
    return "returned a string that is not live";
  // Results that are not objects, and nil objects, need no further check.
  if (d.result != BasicType::Object || !result.object()) return "";
  HostObject o = result.object();
  if (host.RefCount(o) <= 0) return "returned an object that is not live";
  const std::string& type = d.resultTypeName;
  auto kind = host.KindOf(o);
  if (rbhost::SameName(type, "folderitem") && kind != rbhost::ObjectKind::FolderItem)
    return "returned something other than a folder item";
  if (rbhost::SameName(type, "memoryblock") && kind != rbhost::ObjectKind::MemoryBlock)
    return "returned something other than a memory block";
  // For a class the host has registered, the object's class record must be that exact record.
  if (const ClassRecord* expected = host.FindClass(type)) {
    if (host.ClassOf(o) != expected) return "returned an object that is not a " + type;
  }
  return "";
}

Value CallOnce(rbhost::Host& host, const Member& m, const Value& self, const std::vector<Value>& args) {
  switch (m.kind) {
    // These kinds are exercised by making an instance and letting `made` go at the end of the
    // block, not by invoking the record's function. The answer is always an empty Value.
    case MemberKind::Constructor:
    case MemberKind::Destructor: {
      Value made = Value::AdoptObject(host.NewInstance(m.owner));
      return Value();
    }
    case MemberKind::Getter: return host.InvokeGetter(*m.property, self.object());
    case MemberKind::Setter:
      // A setter receives its first argument, or an empty Value when there is none.
      host.InvokeSetter(*m.property, self.object(), args.empty() ? Value() : args[0]);
      return Value();
    // A global method is invoked with no receiver and the flag true; every other kind passes its
    // receiver and false.
    case MemberKind::GlobalMethod: return host.Invoke(m.function, m.declaration, nullptr, true, args);
    default: return host.Invoke(m.function, m.declaration, self.object(), false, args);
  }
}

}  // namespace

bool HeapsValid(std::string* which) {
  HANDLE heaps[256];
  // GetProcessHeaps returns the total heap count, which can exceed the buffer, so at most 256
  // heaps are checked.
  DWORD n = GetProcessHeaps(256, heaps);
  for (DWORD i = 0; i < n && i < 256; ++i) {
    if (!HeapValidate(heaps[i], 0, nullptr)) {
      // Names the failing heap by index and marks whether it is the default process heap.
      if (which) *which = "heap " + std::to_string(i) + (heaps[i] == GetProcessHeap() ? " (the process heap)" : "");
      return false;
    }
  }
  return true;
}

namespace {

// What each live string and object holds, with a description that outlives it.
struct HeldReference {
  int references;
  std::string what;
};
using HeldReferences = std::map<const void*, HeldReference>;

// Each description is taken now, while the string or object can still be read, because it may be
// gone by the time the two snapshots are compared.
HeldReferences Held(rbhost::Host& host) {
  HeldReferences held;
  for (const auto& h : host.HeldReferences()) {
    std::string what;
    if (h.isString) {
      std::string text = host.Text(static_cast<HostString>(const_cast<void*>(h.address)));
      what = "string \"" + text.substr(0, 24) + (text.size() > 24 ? "...\"" : "\"");
    } else {
      what = DescribeObject(host, static_cast<HostObject>(const_cast<void*>(h.address)));
    }
    // Keyed by address, so the two snapshots are matched object by object.
    held[h.address] = HeldReference{h.references, what};
  }
  return held;
}

// Each reference whose count changed, by itself: one kept too many and one
// released too often do not cancel.
// A host that takes no references back cannot end balanced, so only
// releases are compared then.
std::vector<std::string> ReferenceChanges(const HeldReferences& before, const HeldReferences& after,
                                          bool releasesOnly) {
  std::vector<std::string> changes;
  auto say = [&](const std::string& what, int from, int to) {
    // When releases only are compared, an increase is not reported.
    if (releasesOnly && to > from) return;
    changes.push_back(what + (to > from ? " left held: " : " released too often: ") + std::to_string(from) + " -> " +
                      std::to_string(to) + " references");
  };
  for (const auto& [address, b] : before) {
    auto a = after.find(address);
    // An address missing afterwards counts as 0 references; for example, 2 before and gone after
    // is reported as "released too often: 2 -> 0 references".
    const int now = a == after.end() ? 0 : a->second.references;
    if (now != b.references) say(b.what, b.references, now);
  }
  for (const auto& [address, a] : after) {
    // A new address still held afterwards is reported as left held, from 0.
    if (!before.count(address) && a.references != 0) say(a.what, 0, a.references);
  }
  return changes;
}

}  // namespace

SweepReport Sweep(rbhost::Host& host, Fixtures& fx, Sandbox& sandbox, const std::vector<Member>& members,
                  const Conditions& conditions) {
  SweepReport report;
  // Sized to `members`, so index i always refers to members[i], reachable or not.
  report.callsPerMember.assign(members.size(), 0);
  CallGuard guard;
  // Read by the violation handler; it is null between members, which gives an empty member name.
  const Member* current = nullptr;
  auto fail = [&](const Member* m, const std::string& what) {
    report.failures.push_back(Finding{m ? m->Describe() : "", what + " [" + conditions.Describe() + "]"});
  };
  // The handler captures locals of this frame by reference, which is why another handler replaces
  // it before Sweep returns.
  host.SetViolationHandler(
      [&](const std::string& message) { fail(current, "host ledger: " + message + " during " + guard.Current()); });
  for (size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    // An unreachable member is counted or reported, then skipped without a snapshot.
    if (!m.unreachable.empty()) {
      if (m.classNotRegistered) {
        ++report.notRegistered;
      } else {
        fail(&m, m.Describe() + " was never called: " + m.unreachable);
      }
      continue;
    }
    current = &m;
    // Taken before the receivers and arguments are made, so everything they hold must be released
    // again by the end of the block below.
    const HeldReferences before = Held(host);
    {
      // The receivers and argument sets live in this block, so their Values are gone before the
      // second snapshot is taken.
      std::vector<Value> receivers = Receivers(host, fx, sandbox, m);
      // Constructors, destructors and getters take no arguments, so they get one empty set.
      auto sets = (m.kind == MemberKind::Constructor || m.kind == MemberKind::Destructor || m.kind == MemberKind::Getter)
                      ? std::vector<std::vector<Value>>{{}}
                      : ArgumentSets(host, fx, sandbox, m);
      for (const Value& self : receivers) {
        for (const auto& set : sets) {
          // A copy, so that prepare can rewrite the arguments without changing the set used by
          // later receivers.
          std::vector<Value> args = set;
          if (sandbox.prepare) sandbox.prepare(m, self, args);
          const std::string what = DescribeCall(host, m, self, args);
          // The guard's label is what the violation handler reports as the current call.
          guard.Enter(what + " [" + conditions.Describe() + "]");
          Value result = CallOnce(host, m, self, args);
          guard.Leave();
          ++report.calls;
          ++report.callsPerMember[i];
          std::string problem = CheckResultType(host, m.declaration, result);
          // The sandbox check runs only when the type check found nothing.
          if (problem.empty() && sandbox.check) problem = sandbox.check(m, self, args, result, conditions);
          if (!problem.empty()) fail(&m, what + ": " + problem + " (answered " + DescribeValue(host, result) + ")");
        }
      }
    }
    // Releases only are compared when the conditions withhold either unlock service.
    for (const auto& change : ReferenceChanges(before, Held(host), !conditions.TakesReferencesBack()))
      fail(&m, m.Describe() + ": " + change);
    std::string heap;
    if (!HeapsValid(&heap)) fail(&m, m.Describe() + ": " + heap + " fails HeapValidate afterwards");
    // For example, an extension of a host class that got no receivers from Receivers.
    if (report.callsPerMember[i] == 0) fail(&m, m.Describe() + " was never called: the sweep found no receiver");
    current = nullptr;
  }
  host.SetViolationHandler([](const std::string& message) { ADD_FAILURE() << "host ledger: " << message; });
  return report;
}

// Builds the call once; the returned function only repeats it.
std::function<void()> NormalCall(rbhost::Host& host, Fixtures& fx, Sandbox& sandbox, const Member& m) {
  std::vector<Value> receivers = Receivers(host, fx, sandbox, m);
  // On an instance, the sandbox's first receiver (one the plug-in made) is the
  // normal one; on a host object, the first of the fixtures.
  Value self = receivers.empty() ? Value() : receivers[m.OnInstance() && receivers.size() > 1 ? 1 : 0];
  std::vector<Value> args;
  if (m.kind != MemberKind::Constructor && m.kind != MemberKind::Destructor && m.kind != MemberKind::Getter)
    args = ArgumentSets(host, fx, sandbox, m).front();
  rbhost::Host* h = &host;
  const Member* member = &m;
  // Prepare runs once here, not before each repetition.
  if (sandbox.prepare) sandbox.prepare(m, self, args);
  // The host and member are captured by pointer and the Values by copy; the result of each call is
  // dropped.
  return [h, member, self, args] { Value result = CallOnce(*h, *member, self, args); };
}

}  // namespace hostile
