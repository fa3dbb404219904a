#include "host.h"

#include <objbase.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "record_call.h"

namespace rbhost {

namespace {

Host* g_current = nullptr;

constexpr uint32_t kStringMagic = 0x53747221;  // "!rtS"
constexpr uint32_t kObjectMagic = 0x4F626A21;  // "!jbO"
constexpr unsigned char kPoison = 0xDD;
constexpr size_t kGraveyardSize = 2048;
// Plug-in data of the first registered class begins here; each later class
// gets a different offset, so a function that uses another class's record
// (or caches an offset) reads the wrong bytes and is caught.
constexpr int32_t kFirstInstanceOffset = 16;
constexpr int32_t kInstanceOffsetStep = 8;

// Host string as plug-ins read it: storage in word 1, length in word 3.
struct StringRep {
  uintptr_t magic;
  char* storage;  // content at storage + 1, NUL after it
  uintptr_t encoding;
  int32_t length;
};
static_assert(offsetof(StringRep, storage) == kHostStringStorageOffset);
static_assert(offsetof(StringRep, length) == kHostStringLengthOffset);

StringRep* Rep(HostString s) { return reinterpret_cast<StringRep*>(s); }

bool IsDirect(RecordFunction f) { return f == RB_DIRECT_FIELD; }

// Is `v` acceptable where `type` is declared? 2 for an exact match, 1 for a
// conversion, 0 for none.
int Compatibility(BasicType type, const Value& v) {
  if (v.type() == type) return 2;
  switch (type) {
    case BasicType::Integer:
    case BasicType::Double:
      return (v.type() == BasicType::Integer || v.type() == BasicType::Double) ? 1 : 0;
    case BasicType::String:
    case BasicType::Object:
      return v.IsNil() ? 1 : 0;
    default:
      return 0;
  }
}

void AddArgument(CallArguments* args, BasicType type, const Value& v) {
  switch (type) {
    case BasicType::Integer:
      args->AddInteger(v.type() == BasicType::Double ? static_cast<int32_t>(v.real()) : v.integer());
      break;
    case BasicType::Boolean: args->AddBoolean(v.boolean()); break;
    case BasicType::Double: args->AddDouble(v.type() == BasicType::Integer ? v.integer() : v.real()); break;
    case BasicType::String: args->AddPointer(v.string()); break;
    case BasicType::Object: args->AddPointer(v.object()); break;
    case BasicType::None: break;
  }
}

Value CallRecordFunction(RecordFunction function, BasicType result, const CallArguments& args) {
  if (result == BasicType::Double) return Value::Double(args.CallForDouble(function));
  uintptr_t word = args.CallForWord(function);
  switch (result) {
    case BasicType::Integer: return Value::Integer(IntegerResult(word));
    case BasicType::Boolean: return Value::Boolean(BooleanResult(word));
    case BasicType::String: return Value::AdoptString(reinterpret_cast<HostString>(word));
    case BasicType::Object: return Value::AdoptObject(reinterpret_cast<HostObject>(word));
    default: return Value();
  }
}

std::string FileNameOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

const char* ExtendedClassName(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::FolderItem: return "folderitem";
    case ObjectKind::Window: return "window";
    case ObjectKind::System: return "systemclass";
    case ObjectKind::MemoryBlock: return "memoryblock";
    case ObjectKind::Instance: return "";
  }
  return "";
}

// ---------------------------------------------------------------- Value

Value Value::Integer(int32_t v) {
  Value r;
  r.type_ = BasicType::Integer;
  r.integer_ = v;
  return r;
}
Value Value::Boolean(bool v) {
  Value r;
  r.type_ = BasicType::Boolean;
  r.boolean_ = v;
  return r;
}
Value Value::Double(double v) {
  Value r;
  r.type_ = BasicType::Double;
  r.real_ = v;
  return r;
}
Value Value::AdoptString(HostString s) {
  Value r;
  r.type_ = BasicType::String;
  r.string_ = s;
  return r;
}
Value Value::AdoptObject(HostObject o) {
  Value r;
  r.type_ = BasicType::Object;
  r.object_ = o;
  return r;
}
Value Value::RetainString(HostString s) {
  if (s && Host::Current()) Host::Current()->Retain(s);
  return AdoptString(s);
}
Value Value::RetainObject(HostObject o) {
  if (o && Host::Current()) Host::Current()->Retain(o);
  return AdoptObject(o);
}
Value::Value(const Value& other)
    : type_(other.type_),
      integer_(other.integer_),
      boolean_(other.boolean_),
      real_(other.real_),
      string_(other.string_),
      object_(other.object_) {
  if (Host* h = Host::Current()) {
    if (string_) h->Retain(string_);
    if (object_) h->Retain(object_);
  }
}
Value::Value(Value&& other) noexcept
    : type_(other.type_),
      integer_(other.integer_),
      boolean_(other.boolean_),
      real_(other.real_),
      string_(std::exchange(other.string_, nullptr)),
      object_(std::exchange(other.object_, nullptr)) {}
Value& Value::operator=(Value other) noexcept {
  std::swap(type_, other.type_);
  std::swap(integer_, other.integer_);
  std::swap(boolean_, other.boolean_);
  std::swap(real_, other.real_);
  std::swap(string_, other.string_);
  std::swap(object_, other.object_);
  return *this;
}
Value::~Value() {
  if (Host* h = Host::Current()) {
    if (string_) h->Release(string_);
    if (object_) h->Release(object_);
  }
}

// ---------------------------------------------------------------- services

struct Host::Impl {
  static Host& H() { return *g_current; }

#define HOST_SERVICE(Name, Result, Params, Args) static Result RB_CDECL Name Params;
#include "host_services.def"
#undef HOST_SERVICE

  static void* RB_CDECL Resolver(const char* name) { return g_current ? g_current->Resolve(name) : nullptr; }
};

// Each implementation has exactly the signature of the one service list.
#define HOST_SERVICE(Name, Result, Params, Args) \
  static_assert(std::is_same_v<decltype(&Host::Impl::Name), Result(RB_CDECL*) Params>, #Name);
#include "host_services.def"
#undef HOST_SERVICE

namespace {
struct ServiceEntry {
  const char* name;
  void* function;
};
const ServiceEntry kServices[] = {
#define HOST_SERVICE(Name, Result, Params, Args) {#Name, reinterpret_cast<void*>(&Host::Impl::Name)},
#include "host_services.def"
#undef HOST_SERVICE
};
}  // namespace

void RB_CDECL Host::Impl::RegisterPluginVersion(int32_t version) {
  H().CountCall("RegisterPluginVersion");
  H().announcedVersion_ = version;
}

void RB_CDECL Host::Impl::PluginRegisterClass(ClassRecord* record) {
  Host& h = H();
  h.CountCall("PluginRegisterClass");
  if (!record) return h.ReportViolation("PluginRegisterClass with a null record");
  record->instanceOffset = kFirstInstanceOffset + kInstanceOffsetStep * h.classesRegistered_++;
  h.AddRegistration(Registration::Kind::Class, record, nullptr);
}

void RB_CDECL Host::Impl::PluginRegisterClassExtension(ClassRecord* record) {
  Host& h = H();
  h.CountCall("PluginRegisterClassExtension");
  if (!record) return h.ReportViolation("PluginRegisterClassExtension with a null record");
  h.AddRegistration(Registration::Kind::Extension, record, nullptr);
}

void RB_CDECL Host::Impl::PluginRegisterMethod(MethodRecord* record) {
  Host& h = H();
  h.CountCall("PluginRegisterMethod");
  if (!record) return h.ReportViolation("PluginRegisterMethod with a null record");
  h.AddRegistration(Registration::Kind::GlobalMethod, nullptr, record);
}

HostString RB_CDECL Host::Impl::REALBuildString(const char* bytes, int32_t length) {
  Host& h = H();
  h.CountCall("REALBuildString");
  if (h.ServiceAnswersNil("REALBuildString")) return nullptr;
  if (length < 0 || (bytes == nullptr && length > 0)) return nullptr;
  return h.MakeString(bytes, length);
}

void RB_CDECL Host::Impl::REALSetStringEncoding(HostString string, uint32_t encoding) {
  Host& h = H();
  h.CountCall("REALSetStringEncoding");
  if (!string) return;
  if (!h.IsLiveString(string)) return h.ReportViolation("REALSetStringEncoding on a string that is not live");
  h.strings_[string].encoding = encoding;
  Rep(string)->encoding = encoding;
}

const char* RB_CDECL Host::Impl::StringGetCString(HostString string) {
  Host& h = H();
  h.CountCall("StringGetCString");
  if (!string) return nullptr;
  if (!h.IsLiveString(string)) {
    h.ReportViolation("StringGetCString on a string that is not live");
    return nullptr;
  }
  return Rep(string)->storage + 1;
}

void RB_CDECL Host::Impl::REALLockString(HostString string) {
  H().CountCall("REALLockString");
  if (string) H().Retain(string);
}

void RB_CDECL Host::Impl::REALUnlockString(HostString string) {
  H().CountCall("REALUnlockString");
  if (string) H().Release(string);
}

void RB_CDECL Host::Impl::REALLockObject(HostObject object) {
  H().CountCall("REALLockObject");
  if (object) H().Retain(object);
}

void RB_CDECL Host::Impl::REALUnlockObject(HostObject object) {
  H().CountCall("REALUnlockObject");
  if (object) H().Release(object);
}

HostObject RB_CDECL Host::Impl::PluginNewInstance(const char* className) {
  Host& h = H();
  h.CountCall("PluginNewInstance");
  if (h.ServiceAnswersNil("PluginNewInstance") || !className) return nullptr;
  if (!h.FindClass(className)) return nullptr;
  return h.NewInstance(className);
}

HostObject RB_CDECL Host::Impl::newMemoryBlock(int32_t size) {
  Host& h = H();
  h.CountCall("newMemoryBlock");
  if (h.ServiceAnswersNil("newMemoryBlock") || size < 0) return nullptr;
  return h.NewMemoryBlock(size);
}

void* RB_CDECL Host::Impl::memoryBlockGetPtr(HostObject block) {
  Host& h = H();
  h.CountCall("memoryBlockGetPtr");
  if (!block) return nullptr;
  auto* bytes = h.BlockBytes(block);
  if (!bytes) return nullptr;
  return bytes->data();
}

int32_t RB_CDECL Host::Impl::memoryBlockGetSize(HostObject block) {
  Host& h = H();
  h.CountCall("memoryBlockGetSize");
  if (!block) return 0;
  auto* bytes = h.BlockBytes(block);
  return bytes ? static_cast<int32_t>(bytes->size()) : 0;
}

HostString RB_CDECL Host::Impl::REALpathFromFolderItem(HostObject item) {
  Host& h = H();
  h.CountCall("REALpathFromFolderItem");
  if (h.ServiceAnswersNil("REALpathFromFolderItem") || !item) return nullptr;
  auto it = h.objects_.find(item);
  if (it == h.objects_.end() || it->second.kind != ObjectKind::FolderItem) {
    h.ReportViolation("REALpathFromFolderItem on something that is not a live folder item");
    return nullptr;
  }
  const std::string& path = it->second.path;
  return h.MakeString(path.data(), static_cast<int32_t>(path.size()));
}

HostObject RB_CDECL Host::Impl::FolderItemFromPath(const char* path) {
  Host& h = H();
  h.CountCall("FolderItemFromPath");
  if (h.ServiceAnswersNil("FolderItemFromPath") || !path) return nullptr;
  return h.NewFolderItem(path);
}

void* RB_CDECL Host::Impl::REALGetWindowHandle(HostObject window) {
  Host& h = H();
  h.CountCall("REALGetWindowHandle");
  if (!window) return nullptr;
  auto it = h.objects_.find(window);
  if (it == h.objects_.end() || it->second.kind != ObjectKind::Window) {
    h.ReportViolation("REALGetWindowHandle on something that is not a live window");
    return nullptr;
  }
  return it->second.window ? it->second.window : reinterpret_cast<void*>(static_cast<intptr_t>(-1));
}

void RB_CDECL Host::Impl::REALenterMovies() { H().CountCall("REALenterMovies"); }

double RB_CDECL Host::Impl::REALGetRBVersion() {
  H().CountCall("REALGetRBVersion");
  return H().rbVersion_;
}

// ---------------------------------------------------------------- Host

Host::Host() : previous_(g_current) {
  g_current = this;
  comInitialized_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

Host::~Host() {
  if (system_) {
    HostObject system = std::exchange(system_, nullptr);
    Release(system);
  }
  for (auto it = libraries_.rbegin(); it != libraries_.rend(); ++it) FreeLibrary(*it);
  for (auto& [o, info] : objects_) {
    if (info.ownsWindow && info.window) DestroyWindow(info.window);
    std::free(o);
  }
  for (auto& [s, info] : strings_) {
    std::free(Rep(s)->storage);
    std::free(s);
  }
  for (void* block : graveyard_) std::free(block);
  if (comInitialized_) CoUninitialize();
  if (g_current == this) g_current = previous_;
}

Host* Host::Current() { return g_current; }
HostResolver Host::Resolver() { return &Impl::Resolver; }

void Host::Withhold(const std::string& service) { withheld_.insert(service); }
void Host::AnswerNullForFirst(const std::string& service, int count) { nullFirst_[service] = count; }
void Host::AnswerNil(const std::string& service) { answerNil_.insert(service); }
void Host::WithholdAll() { withholdAll_ = true; }
void Host::SetViolationHandler(std::function<void(const std::string&)> handler) { violation_ = std::move(handler); }

void Host::ReportViolation(const std::string& message) {
  if (violation_) {
    violation_(message);
  } else {
    std::fprintf(stderr, "host: %s\n", message.c_str());
  }
}

void Host::CountCall(const char* service) {
  auto it = callCounts_.find(service);
  if (it == callCounts_.end()) it = callCounts_.emplace(service, 0).first;
  ++it->second;
}

int Host::CallCount(const std::string& service) const {
  auto it = callCounts_.find(service);
  return it == callCounts_.end() ? 0 : it->second;
}

int Host::TotalServiceCalls() const {
  int total = 0;
  for (const auto& [name, count] : callCounts_) total += count;
  return total;
}

void* Host::Resolve(const char* name) {
  if (!name) return nullptr;
  lookups_.emplace_back(name);
  if (withholdAll_ || withheld_.count(name)) return nullptr;
  auto nf = nullFirst_.find(name);
  if (nf != nullFirst_.end() && nf->second > 0) {
    --nf->second;
    return nullptr;
  }
  for (const auto& entry : kServices) {
    if (std::strcmp(entry.name, name) == 0) return entry.function;
  }
  return nullptr;
}

std::string Host::ProgramFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  size_t slash = s.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : s.substr(0, slash);
}

bool Host::Load(const std::string& path, std::string* error) {
  std::string full = path.find_first_of("\\/") == std::string::npos ? ProgramFolder() + "\\" + path : path;
  HMODULE module = LoadLibraryA(full.c_str());
  if (!module) {
    if (error) *error = "cannot load " + full + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  auto entry = reinterpret_cast<void(RB_CDECL*)(HostResolver)>(
      reinterpret_cast<void*>(GetProcAddress(module, "REALPluginMain")));
  if (!entry) {
    FreeLibrary(module);
    if (error) *error = full + " has no REALPluginMain";
    return false;
  }
  libraries_.push_back(module);
  loadingPlugin_ = FileNameOf(full);
  entry(&Impl::Resolver);
  loadingPlugin_.clear();
  return true;
}

void Host::AddRegistration(Registration::Kind kind, ClassRecord* cls, MethodRecord* method) {
  registrations_.push_back(Registration{kind, loadingPlugin_, cls, method});
}

const ClassRecord* Host::FindClass(std::string_view name) const {
  for (const auto& r : registrations_) {
    if (r.kind == Registration::Kind::Class && r.classRecord->name && SameName(r.classRecord->name, name))
      return r.classRecord;
  }
  return nullptr;
}

// ---------------------------------------------------------------- strings

HostString Host::MakeString(const char* bytes, int32_t length) {
  auto* rep = static_cast<StringRep*>(std::calloc(1, sizeof(StringRep)));
  char* storage = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 2));
  storage[0] = '\0';
  if (length > 0) std::memcpy(storage + 1, bytes, static_cast<size_t>(length));
  storage[length + 1] = '\0';
  rep->magic = kStringMagic;
  rep->storage = storage;
  rep->length = length;
  auto s = reinterpret_cast<HostString>(rep);
  strings_[s].refs = 1;
  return s;
}

HostString Host::NewString(std::string_view bytes) {
  return MakeString(bytes.data(), static_cast<int32_t>(bytes.size()));
}

std::string Host::Text(HostString s) const {
  if (!s) return std::string();
  if (!IsLiveString(s)) return "<dead string>";
  return std::string(Rep(s)->storage + 1, static_cast<size_t>(Rep(s)->length));
}

uint32_t Host::Encoding(HostString s) const {
  auto it = strings_.find(s);
  return it == strings_.end() ? 0 : it->second.encoding;
}

int Host::RefCount(const void* p) const {
  auto s = strings_.find(reinterpret_cast<HostString>(const_cast<void*>(p)));
  if (s != strings_.end()) return s->second.refs;
  auto o = objects_.find(reinterpret_cast<HostObject>(const_cast<void*>(p)));
  return o != objects_.end() ? o->second.refs : 0;
}

void Host::Retain(HostString s) {
  auto it = strings_.find(s);
  if (it == strings_.end()) return ReportViolation("a reference was added to a string that is not live");
  ++it->second.refs;
}

void Host::Release(HostString s) {
  auto it = strings_.find(s);
  if (it == strings_.end()) return ReportViolation("a string reference was released that is not held");
  if (--it->second.refs == 0) DestroyString(s);
}

void Host::Bury(void* block) {
  if (graveyard_.size() < kGraveyardSize) {
    graveyard_.push_back(block);
    return;
  }
  std::free(graveyard_[graveyardNext_]);
  graveyard_[graveyardNext_] = block;
  graveyardNext_ = (graveyardNext_ + 1) % kGraveyardSize;
}

void Host::DestroyString(HostString s) {
  strings_.erase(s);
  StringRep* rep = Rep(s);
  std::memset(rep->storage, kPoison, static_cast<size_t>(rep->length) + 2);
  Bury(rep->storage);
  std::memset(rep, kPoison, sizeof *rep);
  Bury(rep);
}

// ---------------------------------------------------------------- objects

HostObject Host::MakeObject(ObjectKind kind, const ClassRecord* record, size_t dataSize) {
  size_t size = std::max<size_t>(dataSize, 16);
  void* block = std::calloc(1, size);
  std::memcpy(block, &kObjectMagic, sizeof kObjectMagic);
  auto o = static_cast<HostObject>(block);
  ObjectInfo& info = objects_[o];
  info.kind = kind;
  info.refs = 1;
  info.record = record;
  return o;
}

HostObject Host::NewInstance(std::string_view className) {
  const ClassRecord* record = FindClass(className);
  if (!record) {
    ReportViolation("no class " + std::string(className) + " is registered");
    return nullptr;
  }
  HostObject o = MakeObject(ObjectKind::Instance, record,
                            static_cast<size_t>(record->instanceOffset) + static_cast<size_t>(record->instanceSize));
  if (record->constructor) reinterpret_cast<void(RB_CDECL*)(HostObject)>(record->constructor)(o);
  return o;
}

HostObject Host::NewMemoryBlock(int32_t size) {
  HostObject o = MakeObject(ObjectKind::MemoryBlock, nullptr, 16);
  objects_[o].bytes.reserve(1);  // so that an empty block still has an address
  objects_[o].bytes.assign(static_cast<size_t>(std::max(size, 0)), 0);
  return o;
}

HostObject Host::NewFolderItem(const std::string& path) {
  HostObject o = MakeObject(ObjectKind::FolderItem, nullptr, 16);
  objects_[o].path = path;
  return o;
}

namespace {
const char kWindowClass[] = "RbHostWindow";
void RegisterWindowClassOnce() {
  static bool done = false;
  if (done) return;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kWindowClass;
  RegisterClassA(&wc);
  done = true;
}
}  // namespace

HostObject Host::NewWindow(bool native) {
  HostObject o = MakeObject(ObjectKind::Window, nullptr, 16);
  if (native) {
    RegisterWindowClassOnce();
    HWND hwnd = CreateWindowExA(0, kWindowClass, "rbhost window", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    objects_[o].window = hwnd;
    objects_[o].ownsWindow = hwnd != nullptr;
  }
  return o;
}

HostObject Host::SystemObject() {
  if (!system_) system_ = MakeObject(ObjectKind::System, nullptr, 16);
  return system_;
}

ObjectKind Host::KindOf(HostObject o) const {
  auto it = objects_.find(o);
  return it == objects_.end() ? ObjectKind::Instance : it->second.kind;
}

std::string Host::PathOf(HostObject o) const {
  auto it = objects_.find(o);
  return it == objects_.end() ? std::string() : it->second.path;
}

HWND Host::WindowHandleOf(HostObject o) const {
  auto it = objects_.find(o);
  return it == objects_.end() ? nullptr : it->second.window;
}

std::vector<uint8_t>* Host::BlockBytes(HostObject o) {
  auto it = objects_.find(o);
  if (it == objects_.end() || it->second.kind != ObjectKind::MemoryBlock) {
    ReportViolation("a memory block service was called on something that is not a live memory block");
    return nullptr;
  }
  return &it->second.bytes;
}

const ClassRecord* Host::ClassOf(HostObject o) const {
  auto it = objects_.find(o);
  return it == objects_.end() ? nullptr : it->second.record;
}

void* Host::InstanceDataOf(HostObject o) const {
  const ClassRecord* record = ClassOf(o);
  return record ? reinterpret_cast<char*>(o) + record->instanceOffset : nullptr;
}

void Host::Retain(HostObject o) {
  auto it = objects_.find(o);
  if (it == objects_.end()) return ReportViolation("a reference was added to an object that is not live");
  ++it->second.refs;
}

void Host::Release(HostObject o) {
  auto it = objects_.find(o);
  if (it == objects_.end()) return ReportViolation("an object reference was released that is not held");
  if (o == system_ && it->second.refs == 1) return ReportViolation("the host's own system object was released");
  if (--it->second.refs == 0) DestroyObject(o);
}

void Host::DestroyObject(HostObject o) {
  ObjectInfo info = objects_[o];
  if (info.kind == ObjectKind::Instance && info.record) {
    const ClassRecord* record = info.record;
    if (record->destructor) reinterpret_cast<void(RB_CDECL*)(HostObject)>(record->destructor)(o);
    // What direct-field properties still hold is the host's to release.
    char* data = reinterpret_cast<char*>(o) + record->instanceOffset;
    for (int32_t i = 0; record->properties && i < record->propertyCount; ++i) {
      const PropertyRecord& p = record->properties[i];
      if (!IsDirect(p.getter) && !IsDirect(p.setter)) continue;
      BasicType type = BasicTypeOf(p.typeName ? p.typeName : "");
      if (type != BasicType::String && type != BasicType::Object) continue;
      void* held;
      std::memcpy(&held, data + p.parameter, sizeof held);
      if (!held) continue;
      std::memset(data + p.parameter, 0, sizeof held);
      if (type == BasicType::String) {
        Release(static_cast<HostString>(held));
      } else {
        Release(static_cast<HostObject>(held));
      }
    }
  }
  if (info.ownsWindow && info.window) DestroyWindow(info.window);
  size_t size = info.record ? static_cast<size_t>(info.record->instanceOffset + info.record->instanceSize) : 16;
  std::memset(o, kPoison, std::max<size_t>(size, 16));
  objects_.erase(o);
  Bury(o);
}

// ---------------------------------------------------------------- ledger

int Host::LiveReferences() const {
  int total = 0;
  for (const auto& [s, info] : strings_) total += info.refs;
  for (const auto& [o, info] : objects_) total += info.refs;
  if (system_) total -= 1;
  return total;
}

std::vector<std::string> Host::Leaks() const {
  std::vector<std::string> leaks;
  for (const auto& [s, info] : strings_) {
    std::string text = Text(s);
    if (text.size() > 40) text = text.substr(0, 40) + "...";
    leaks.push_back("string \"" + text + "\" holds " + std::to_string(info.refs) + " reference(s)");
  }
  for (const auto& [o, info] : objects_) {
    int refs = info.refs - (o == system_ ? 1 : 0);
    if (refs == 0) continue;
    std::string what = info.kind == ObjectKind::Instance && info.record && info.record->name
                           ? std::string("instance of ") + info.record->name
                           : std::string(ExtendedClassName(info.kind)) + " object";
    leaks.push_back(what + " holds " + std::to_string(refs) + " reference(s)");
  }
  return leaks;
}

// ---------------------------------------------------------------- calls

Value Host::Invoke(RecordFunction function, const Declaration& d, HostObject self, bool isGlobal,
                   const std::vector<Value>& args) {
  CallArguments call;
  if (!isGlobal) call.AddPointer(self);
  for (size_t i = 0; i < d.parameters.size() && i < args.size(); ++i) AddArgument(&call, d.parameters[i].type, args[i]);
  return CallRecordFunction(function, d.result, call);
}

Value Host::InvokeGetter(const PropertyRecord& p, HostObject self) {
  BasicType type = BasicTypeOf(p.typeName ? p.typeName : "");
  if (IsDirect(p.getter)) {
    const char* field = static_cast<const char*>(InstanceDataOf(self)) + p.parameter;
    switch (type) {
      case BasicType::Integer: {
        int32_t v;
        std::memcpy(&v, field, sizeof v);
        return Value::Integer(v);
      }
      case BasicType::Boolean: return Value::Boolean(*field != 0);
      case BasicType::Double: {
        double v;
        std::memcpy(&v, field, sizeof v);
        return Value::Double(v);
      }
      case BasicType::String: {
        HostString s;
        std::memcpy(&s, field, sizeof s);
        return Value::RetainString(s);
      }
      case BasicType::Object: {
        HostObject o;
        std::memcpy(&o, field, sizeof o);
        return Value::RetainObject(o);
      }
      case BasicType::None: return Value();
    }
  }
  CallArguments call;
  call.AddPointer(self);
  call.AddInteger(p.parameter);
  return CallRecordFunction(p.getter, type, call);
}

void Host::InvokeSetter(const PropertyRecord& p, HostObject self, const Value& value) {
  BasicType type = BasicTypeOf(p.typeName ? p.typeName : "");
  if (IsDirect(p.setter)) {
    char* field = static_cast<char*>(InstanceDataOf(self)) + p.parameter;
    switch (type) {
      case BasicType::Integer: {
        int32_t v = value.type() == BasicType::Double ? static_cast<int32_t>(value.real()) : value.integer();
        std::memcpy(field, &v, sizeof v);
        break;
      }
      case BasicType::Boolean: *field = value.boolean() ? 1 : 0; break;
      case BasicType::Double: {
        double v = value.type() == BasicType::Integer ? value.integer() : value.real();
        std::memcpy(field, &v, sizeof v);
        break;
      }
      case BasicType::String: {
        HostString old;
        std::memcpy(&old, field, sizeof old);
        HostString s = value.string();
        if (s) Retain(s);
        std::memcpy(field, &s, sizeof s);
        if (old) Release(old);
        break;
      }
      case BasicType::Object: {
        HostObject old;
        std::memcpy(&old, field, sizeof old);
        HostObject o = value.object();
        if (o) Retain(o);
        std::memcpy(field, &o, sizeof o);
        if (old) Release(old);
        break;
      }
      case BasicType::None: break;
    }
    return;
  }
  CallArguments call;
  call.AddPointer(self);
  call.AddInteger(p.parameter);
  AddArgument(&call, type, value);
  CallRecordFunction(p.setter, BasicType::None, call);
}

std::vector<Host::Method> Host::MethodsOf(HostObject self) const {
  std::vector<Method> methods;
  auto add = [&methods](const ClassRecord* record) {
    for (int32_t i = 0; record->methods && i < record->methodCount; ++i) {
      const MethodRecord& m = record->methods[i];
      if (!m.declaration) continue;
      if (auto d = ParseDeclaration(m.declaration)) methods.push_back(Method{&m, std::move(*d)});
    }
  };
  auto it = objects_.find(self);
  if (it == objects_.end()) return methods;
  if (it->second.kind == ObjectKind::Instance) {
    if (it->second.record) add(it->second.record);
    return methods;
  }
  const char* hostClass = ExtendedClassName(it->second.kind);
  for (const auto& r : registrations_) {
    if (r.kind == Registration::Kind::Extension && r.classRecord->name && SameName(r.classRecord->name, hostClass))
      add(r.classRecord);
  }
  return methods;
}

std::vector<Host::Method> Host::GlobalMethods() const {
  std::vector<Method> methods;
  for (const auto& r : registrations_) {
    if (r.kind != Registration::Kind::GlobalMethod || !r.methodRecord->declaration) continue;
    if (auto d = ParseDeclaration(r.methodRecord->declaration)) methods.push_back(Method{r.methodRecord, std::move(*d)});
  }
  return methods;
}

bool Host::CallAmong(const std::vector<Method>& candidates, HostObject self, bool isGlobal, std::string_view method,
                     const std::vector<Value>& args, Value* result, std::string* error) {
  const Method* best = nullptr;
  int bestScore = -1;
  bool nameFound = false;
  for (const auto& m : candidates) {
    if (!SameName(m.declaration.name, method)) continue;
    nameFound = true;
    if (m.declaration.parameters.size() != args.size()) continue;
    int score = 0;
    for (size_t i = 0; i < args.size(); ++i) {
      int c = Compatibility(m.declaration.parameters[i].type, args[i]);
      if (c == 0) {
        score = -1;
        break;
      }
      score += c;
    }
    if (score > bestScore) {
      bestScore = score;
      best = &m;
    }
  }
  if (!best) {
    if (error) {
      *error = nameFound ? "no overload of " + std::string(method) + " takes these " +
                               std::to_string(args.size()) + " argument(s)"
                         : "unknown method " + std::string(method);
    }
    return false;
  }
  Value r = Invoke(best->record->function, best->declaration, self, isGlobal, args);
  if (result) *result = std::move(r);
  return true;
}

bool Host::TryCall(HostObject self, std::string_view method, const std::vector<Value>& args, Value* result,
                   std::string* error) {
  if (!self) {
    if (error) *error = "method " + std::string(method) + " called on Nil";
    return false;
  }
  if (!IsLiveObject(self)) {
    if (error) *error = "method " + std::string(method) + " called on an object that is not live";
    return false;
  }
  return CallAmong(MethodsOf(self), self, false, method, args, result, error);
}

bool Host::TryCallGlobal(std::string_view method, const std::vector<Value>& args, Value* result, std::string* error) {
  return CallAmong(GlobalMethods(), nullptr, true, method, args, result, error);
}

const PropertyRecord* Host::FindProperty(HostObject self, std::string_view name) const {
  const ClassRecord* record = ClassOf(self);
  if (!record || KindOf(self) != ObjectKind::Instance) return nullptr;
  for (int32_t i = 0; record->properties && i < record->propertyCount; ++i) {
    const PropertyRecord& p = record->properties[i];
    if (p.name && SameName(p.name, name)) return &p;
  }
  return nullptr;
}

bool Host::TryGet(HostObject self, std::string_view property, Value* result, std::string* error) {
  if (!self) {
    if (error) *error = "property " + std::string(property) + " read on Nil";
    return false;
  }
  if (!IsLiveObject(self)) {
    if (error) *error = "property " + std::string(property) + " read on an object that is not live";
    return false;
  }
  if (const PropertyRecord* p = FindProperty(self, property)) {
    if (!p->getter) {
      if (error) *error = "property " + std::string(property) + " cannot be read";
      return false;
    }
    *result = InvokeGetter(*p, self);
    return true;
  }
  // A method without parameters reads like a property.
  for (const auto& m : MethodsOf(self)) {
    if (SameName(m.declaration.name, property) && m.declaration.parameters.empty() &&
        m.declaration.result != BasicType::None) {
      *result = Invoke(m.record->function, m.declaration, self, false, {});
      return true;
    }
  }
  if (error) *error = "unknown property " + std::string(property);
  return false;
}

bool Host::TrySet(HostObject self, std::string_view property, const Value& value, std::string* error) {
  if (!self) {
    if (error) *error = "property " + std::string(property) + " assigned on Nil";
    return false;
  }
  if (!IsLiveObject(self)) {
    if (error) *error = "property " + std::string(property) + " assigned on an object that is not live";
    return false;
  }
  if (const PropertyRecord* p = FindProperty(self, property)) {
    if (!p->setter) {
      if (error) *error = "property " + std::string(property) + " is read-only";
      return false;
    }
    if (!Compatibility(BasicTypeOf(p->typeName ? p->typeName : ""), value)) {
      if (error) *error = "property " + std::string(property) + " takes a " + (p->typeName ? p->typeName : "?");
      return false;
    }
    InvokeSetter(*p, self, value);
    return true;
  }
  for (const auto& m : MethodsOf(self)) {
    if (!SameName(m.declaration.name, property) || !m.declaration.parameters.empty()) continue;
    if (!m.record->setter) {
      if (error) *error = std::string(property) + " cannot be assigned";
      return false;
    }
    if (!Compatibility(m.declaration.result, value)) {
      if (error) *error = std::string(property) + " takes a " + m.declaration.resultTypeName;
      return false;
    }
    CallArguments call;
    call.AddPointer(self);
    AddArgument(&call, m.declaration.result, value);
    CallRecordFunction(m.record->setter, BasicType::None, call);
    return true;
  }
  if (error) *error = "unknown property " + std::string(property);
  return false;
}

Value Host::Call(HostObject self, std::string_view method, const std::vector<Value>& args) {
  Value result;
  std::string error;
  if (!TryCall(self, method, args, &result, &error)) ReportViolation(error);
  return result;
}

Value Host::CallGlobal(std::string_view method, const std::vector<Value>& args) {
  Value result;
  std::string error;
  if (!TryCallGlobal(method, args, &result, &error)) ReportViolation(error);
  return result;
}

Value Host::Get(HostObject self, std::string_view property) {
  Value result;
  std::string error;
  if (!TryGet(self, property, &result, &error)) ReportViolation(error);
  return result;
}

void Host::Set(HostObject self, std::string_view property, const Value& value) {
  std::string error;
  if (!TrySet(self, property, value, &error)) ReportViolation(error);
}

}  // namespace rbhost
