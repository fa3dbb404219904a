// example_plugin: a REALbasic plug-in for 32-bit Windows in one file. It
// needs no SDK: the records, the host's services and the layout of a host
// string are declared here, as the host defines them.
//
// What BASIC code gets:
//   Add(a As Integer, b As Integer) As Integer
//   Greeting As String
//   Shout(text As String) As String
//   class Counter
//     Count As Integer, Step As Integer   (fields the host reads and writes)
//     Label As String                      (a getter and a setter)
//     Advance As Integer, Reset
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Every call between host and plug-in is cdecl, in both directions. Spelt on
// every function so that a compiler option cannot turn it into stdcall; the
// x86_64 compiler has only one convention and would warn about the word.
#if defined(_WIN32) && !defined(_WIN64)
#define RB_CDECL __cdecl
#else
#define RB_CDECL
#endif

// Everything but the entry point stays inside the DLL.
namespace {

// --------------------------------------------------------------- the records

// Strings and objects belong to the host; a plug-in holds references to them.
// Null is nil.
struct HostStringObject;
using HostString = HostStringObject*;
struct HostObjectInstance;
using HostObject = HostObjectInstance*;

using Resolver = void*(RB_CDECL*)(const char* serviceName);

struct MethodRecord {
  void* function;           // called for the method
  void* setter;             // null, or called when BASIC assigns to the method
  const char* declaration;  // "Name(param As Type, ...) As Type"
};

struct PropertyRecord {
  uint32_t reserved0;
  const char* name;
  const char* typeName;
  int32_t flags;
  void* getter;       // a function, or kDirectField
  void* setter;       // a function, kDirectField, or null for read-only
  int32_t parameter;  // a direct field's offset in the instance data; else handed to the accessors
  uint32_t reserved7, reserved8, reserved9;
};

struct ClassRecord {
  int32_t version;         // 5
  const char* name;
  const char* superclass;  // null, or the name of the class it inherits from
  int32_t instanceSize;    // bytes of plug-in data in every instance
  int32_t instanceOffset;  // written by the host as it registers the class
  void* constructor;
  void* destructor;
  PropertyRecord* properties;
  int32_t propertyCount;
  MethodRecord* methods;
  int32_t methodCount;
  void* events;
  int32_t eventCount;
  uint32_t reserved13, reserved14, reserved15, reserved16, reserved17;
};

// The 32-bit layouts are fixed word by word; a 64-bit build (a test build,
// never a REALbasic plug-in) has the natural layout of the same fields.
#if defined(__i386__)
static_assert(sizeof(MethodRecord) == 12, "method record: 3 words");
static_assert(sizeof(PropertyRecord) == 40, "property record: 10 words");
static_assert(offsetof(PropertyRecord, parameter) == 24, "property record: parameter is word 6");
static_assert(sizeof(ClassRecord) == 72, "class record: 18 words");
static_assert(offsetof(ClassRecord, instanceOffset) == 16, "class record: instanceOffset is word 4");
static_assert(offsetof(ClassRecord, methods) == 36, "class record: methods is word 9");
#endif

constexpr int32_t kInterfaceVersion = 5;

// A getter or setter word saying "the host reads or writes the field itself".
void* const kDirectField = reinterpret_cast<void*>(static_cast<intptr_t>(-1));

template <typename Function>
void* Entry(Function* f) {
  return reinterpret_cast<void*>(f);
}

// --------------------------------------------------------------- host services

Resolver g_resolve;

// Looks a service up on its first use and keeps the answer. A null answer is
// not kept: the next use asks again, so the plug-in works as soon as the host
// has the service.
void* Service(void** slot, const char* name) {
  if (!*slot && g_resolve) *slot = g_resolve(name);
  return *slot;
}

void* g_registerMethod;
void* g_registerClass;
void* g_buildString;
void* g_lockString;
void* g_unlockString;

// Each wrapper gives the empty answer when the host lacks its service.
void RegisterGlobalMethod(MethodRecord* record) {
  using Fn = void(RB_CDECL*)(MethodRecord*);
  if (auto f = reinterpret_cast<Fn>(Service(&g_registerMethod, "PluginRegisterMethod"))) f(record);
}

void RegisterClassRecord(ClassRecord* record) {
  using Fn = void(RB_CDECL*)(ClassRecord*);
  if (auto f = reinterpret_cast<Fn>(Service(&g_registerClass, "PluginRegisterClass"))) f(record);
}

// A new string of exactly `length` bytes, its one reference ours; nil when
// the host builds none.
HostString BuildString(const char* bytes, int32_t length) {
  using Fn = HostString(RB_CDECL*)(const char*, int32_t);
  auto f = reinterpret_cast<Fn>(Service(&g_buildString, "REALBuildString"));
  return f ? f(bytes, length) : nullptr;
}

// False when the host cannot add a reference: then the string must not be
// kept, nor handed back as one of ours.
bool LockString(HostString s) {
  using Fn = void(RB_CDECL*)(HostString);
  auto f = reinterpret_cast<Fn>(Service(&g_lockString, "REALLockString"));
  if (!f) return false;
  f(s);
  return true;
}

void UnlockString(HostString s) {
  using Fn = void(RB_CDECL*)(HostString);
  if (auto f = reinterpret_cast<Fn>(Service(&g_unlockString, "REALUnlockString"))) f(s);
}

// --------------------------------------------------------------- host strings

// A host string may be read in place: its second word points one byte before
// the text (which ends in a NUL), its fourth word holds the length in bytes.
// The text may hold NULs of its own, so the length is what counts.
const char* TextOf(HostString s) {
  if (!s) return "";
  const char* storage;
  std::memcpy(&storage, reinterpret_cast<const char*>(s) + 1 * sizeof(void*), sizeof storage);
  return storage ? storage + 1 : "";
}

int32_t LengthOf(HostString s) {
  if (!s) return 0;
  int32_t length;
  std::memcpy(&length, reinterpret_cast<const char*>(s) + 3 * sizeof(void*), sizeof length);
  return length > 0 ? length : 0;
}

// --------------------------------------------------------------- global methods

// BASIC's Integer wraps at 32 bits; signed overflow in C++ would not.
int32_t RB_CDECL Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

HostString RB_CDECL Greeting() {
  static const char kText[] = "Hello from example_plugin";
  return BuildString(kText, sizeof kText - 1);  // returned as built: its reference passes to the host
}

// The argument is lent for the call: read, never written, not kept.
HostString RB_CDECL Shout(HostString text) {
  const int32_t length = LengthOf(text);
  if (length == 0) return nullptr;  // nil is the empty string
  char* upper = static_cast<char*>(std::malloc(static_cast<size_t>(length)));
  if (!upper) return nullptr;
  const char* in = TextOf(text);
  for (int32_t i = 0; i < length; ++i) {
    upper[i] = in[i] >= 'a' && in[i] <= 'z' ? static_cast<char>(in[i] - 'a' + 'A') : in[i];
  }
  HostString result = BuildString(upper, length);
  std::free(upper);
  return result;
}

MethodRecord g_globalMethods[] = {
    {Entry(Add), nullptr, "Add(a As Integer, b As Integer) As Integer"},
    {Entry(Greeting), nullptr, "Greeting As String"},
    {Entry(Shout), nullptr, "Shout(text As String) As String"},
};

// --------------------------------------------------------------- class Counter

// Every instance carries one of these, zero-filled when the host makes it.
struct Counter {
  int32_t count;     // Count: the host reads and writes it itself
  int32_t step;      // Step: likewise
  HostString label;  // Label: nil, or a string we hold one reference to
};

ClassRecord g_counterClass;

// The instance data lies at the offset the host wrote into the record; read
// it at every call, it is the host's to choose.
Counter* DataOf(HostObject self) {
  return reinterpret_cast<Counter*>(reinterpret_cast<char*>(self) + g_counterClass.instanceOffset);
}

void RB_CDECL CounterConstructor(HostObject self) { DataOf(self)->step = 1; }

// What the instance holds goes back before the host frees it.
void RB_CDECL CounterDestructor(HostObject self) {
  Counter* c = DataOf(self);
  if (c->label) UnlockString(c->label);
  c->label = nullptr;
}

// A getter hands over a reference of its own: the caller releases it.
HostString RB_CDECL CounterLabel(HostObject self, int32_t) {
  HostString label = DataOf(self)->label;
  if (!label || !LockString(label)) return nullptr;
  return label;
}

// The new value is locked before the old one is unlocked, so that assigning
// Label its own value keeps it alive.
void RB_CDECL SetCounterLabel(HostObject self, int32_t, HostString value) {
  Counter* c = DataOf(self);
  if (value && !LockString(value)) return;  // cannot keep what we hold no reference to
  if (c->label) UnlockString(c->label);
  c->label = value;
}

int32_t RB_CDECL CounterAdvance(HostObject self) {
  Counter* c = DataOf(self);
  c->count = Add(c->count, c->step);
  return c->count;
}

void RB_CDECL CounterReset(HostObject self) { DataOf(self)->count = 0; }

PropertyRecord g_counterProperties[] = {
    {0, "Count", "Integer", 0, kDirectField, kDirectField, offsetof(Counter, count), 0, 0, 0},
    {0, "Step", "Integer", 0, kDirectField, kDirectField, offsetof(Counter, step), 0, 0, 0},
    {0, "Label", "String", 0, Entry(CounterLabel), Entry(SetCounterLabel), 0, 0, 0, 0},
};

MethodRecord g_counterMethods[] = {
    {Entry(CounterAdvance), nullptr, "Advance As Integer"},
    {Entry(CounterReset), nullptr, "Reset"},
};

template <typename Record, size_t n>
int32_t CountOf(Record (&)[n]) {
  return static_cast<int32_t>(n);
}

}  // namespace

// --------------------------------------------------------------- entry point

// The host calls this once, with its resolver, after loading the DLL.
extern "C" __declspec(dllexport) void RB_CDECL REALPluginMain(Resolver resolve) {
  g_resolve = resolve;
  if (!resolve) return;
  // The version first: the host reads every record by it.
  using Announce = void(RB_CDECL*)(int32_t);
  if (auto announce = reinterpret_cast<Announce>(resolve("RegisterPluginVersion"))) announce(kInterfaceVersion);

  for (MethodRecord& m : g_globalMethods) RegisterGlobalMethod(&m);

  g_counterClass = ClassRecord{kInterfaceVersion, "Counter", nullptr, sizeof(Counter), 0,
                               Entry(CounterConstructor), Entry(CounterDestructor),
                               g_counterProperties, CountOf(g_counterProperties),
                               g_counterMethods, CountOf(g_counterMethods),
                               nullptr, 0, 0, 0, 0, 0, 0};
  RegisterClassRecord(&g_counterClass);
}
