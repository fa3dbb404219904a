#include "win32_call_counter.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace bench::win32_calls {

namespace {

// A counting thunk: machine code that skips the count while the calling
// thread is inside the counter, otherwise adds one to `counter`, then jumps
// to `target`. It touches only the flags, which no calling convention keeps
// across a call, so arguments, return address and results pass untouched.
struct alignas(64) Thunk {
  uint8_t code[40];
  uint64_t counter;
  uintptr_t target;
};
static_assert(sizeof(Thunk) == 64 && offsetof(Thunk, counter) == 40 && offsetof(Thunk, target) == 48,
              "the thunk's code addresses its counter and target at these offsets");

// The thread's "inside the counter" flag is a TLS slot, read by the thunk
// straight from the thread block (fs on i686, gs on x86_64).
#ifdef _WIN64
constexpr size_t kTlsSlotsOffset = 0x1480;
#else
constexpr size_t kTlsSlotsOffset = 0xE10;
#endif

// The thread block's own address, as NtCurrentTeb reads it (whose inline
// form GCC 12 takes for an access out of bounds).
char* ThreadBlock() {
  char* block;
#ifdef _WIN64
  __asm__("movq %%gs:0x30, %0" : "=r"(block));
#else
  __asm__("movl %%fs:0x18, %0" : "=r"(block));
#endif
  return block;
}

void** TlsSlotAddress(DWORD index) {
  return reinterpret_cast<void**>(ThreadBlock() + kTlsSlotsOffset) + index;
}

void Put32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }

void WriteThunkCode(Thunk* thunk, DWORD tlsIndex) {
  uint8_t* c = thunk->code;
  std::memset(c, 0xCC, sizeof thunk->code);
  uint32_t slot = static_cast<uint32_t>(kTlsSlotsOffset + tlsIndex * sizeof(void*));
#ifdef _WIN64
  // cmp qword ptr gs:[slot], 0 ; jne jump ; lock inc qword ptr [rip+counter] ; jump: jmp qword ptr [rip+target]
  const uint8_t cmp[] = {0x65, 0x48, 0x83, 0x3C, 0x25};  // at 0, ends at 10
  std::memcpy(c, cmp, 5);
  Put32(c + 5, slot);
  c[9] = 0x00;
  c[10] = 0x75, c[11] = 20 - 12;  // ends at 12
  const uint8_t inc[] = {0xF0, 0x48, 0xFF, 0x05};  // at 12, ends at 20
  std::memcpy(c + 12, inc, 4);
  Put32(c + 16, offsetof(Thunk, counter) - 20);
  c[20] = 0xFF, c[21] = 0x25;  // at 20, ends at 26
  Put32(c + 22, offsetof(Thunk, target) - 26);
#else
  // cmp dword ptr fs:[slot], 0 ; jne jump ; lock add dword ptr [low], 1 ;
  // lock adc dword ptr [high], 0 ; jump: jmp dword ptr [target]
  uint32_t low = reinterpret_cast<uint32_t>(&thunk->counter);
  c[0] = 0x64, c[1] = 0x83, c[2] = 0x3D;
  Put32(c + 3, slot);
  c[7] = 0x00;
  c[8] = 0x75, c[9] = 26 - 10;
  c[10] = 0xF0, c[11] = 0x83, c[12] = 0x05;
  Put32(c + 13, low);
  c[17] = 0x01;
  c[18] = 0xF0, c[19] = 0x83, c[20] = 0x15;
  Put32(c + 21, low + 4);
  c[25] = 0x00;
  c[26] = 0xFF, c[27] = 0x25;
  Put32(c + 28, reinterpret_cast<uint32_t>(&thunk->target));
#endif
}

using GetProcAddressFunction = FARPROC(WINAPI*)(HMODULE, LPCSTR);

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::wstring LowerWide(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(towlower(c));
  return text;
}

std::wstring ModulePath(HMODULE module) {
  wchar_t path[MAX_PATH * 2];
  DWORD length = GetModuleFileNameW(module, path, MAX_PATH * 2);
  if (length == 0 || length >= MAX_PATH * 2) return std::wstring();
  return std::wstring(path, length);
}

std::string ModuleName(HMODULE module) {
  std::wstring path = ModulePath(module);
  std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  std::string narrow;
  for (wchar_t c : name) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return Lower(narrow);
}

enum class DllClass { kWin32, kRuntime, kOther };

DllClass Classify(const std::string& dll, HMODULE handle) {
  static const char* const kRuntimePrefixes[] = {"msvcrt", "msvcr",     "ucrtbase", "vcruntime", "api-ms-win-crt-",
                                                  "msvcp",  "libstdc++", "libgcc",   "libwinpthread"};
  for (const char* prefix : kRuntimePrefixes) {
    if (StartsWith(dll, prefix)) return DllClass::kRuntime;
  }
  if (StartsWith(dll, "api-ms-win-") || StartsWith(dll, "ext-ms-")) return DllClass::kWin32;
  wchar_t windows[MAX_PATH];
  UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return DllClass::kOther;
  std::wstring folder = LowerWide(std::wstring(windows, length));
  if (folder.back() != L'\\') folder += L'\\';
  return LowerWide(ModulePath(handle)).rfind(folder, 0) == 0 ? DllClass::kWin32 : DllClass::kOther;
}

// A DLL exports data as well as code (msvcrt's _iob, _environ, ...): an
// import that reads a variable must keep its address.
bool IsCode(const void* address) {
  MEMORY_BASIC_INFORMATION region;
  if (VirtualQuery(address, &region, sizeof region) != sizeof region || region.State != MEM_COMMIT) return false;
  const DWORD executable = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  return (region.Protect & executable) != 0;
}

struct Record {
  HMODULE caller;
  std::string module;
  std::string dll;
  std::string function;
  Kind kind;
  Thunk* thunk;
};

struct Slot {
  void** entry;
  void* original;
};

struct Module {
  HMODULE handle;
  std::string name;
  uintptr_t begin, end;
  std::vector<Slot> slots;
  std::map<void*, Thunk*> found;  // by the real address GetProcAddress gave
};

struct State {
  std::mutex lock;
  std::string error;  // why nothing can be counted, if anything stops it
  DWORD tlsIndex = TLS_OUT_OF_INDEXES;
  GetProcAddressFunction realGetProcAddress = nullptr;
  std::vector<std::unique_ptr<Module>> modules;
  std::vector<Record> records;
  std::vector<uint8_t*> blocks;  // thunk memory
  size_t usedInBlock = 0;

  static constexpr size_t kBlockSize = 64 * 1024;

  State() {
    tlsIndex = TlsAlloc();
    // The thunk reads the slot in the thread block: only the first 64 live
    // there. Check that the layout is the one the thunk assumes.
    if (tlsIndex == TLS_OUT_OF_INDEXES || tlsIndex >= 64) {
      error = "no TLS slot among the first 64";
      return;
    }
    void* marker = reinterpret_cast<void*>(0x5A5A);
    TlsSetValue(tlsIndex, marker);
    bool layout = *TlsSlotAddress(tlsIndex) == marker;
    TlsSetValue(tlsIndex, nullptr);
    if (!layout) {
      error = "the thread block's TLS slots are not where the thunk reads them";
      return;
    }
    realGetProcAddress = reinterpret_cast<GetProcAddressFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetProcAddress")));
    if (!realGetProcAddress) error = "GetProcAddress not found in kernel32";
  }

  bool IsThunk(const void* address) const {
    auto at = static_cast<const uint8_t*>(address);
    for (uint8_t* block : blocks) {
      if (at >= block && at < block + kBlockSize) return true;
    }
    return false;
  }

  Thunk* NewThunk(void* target) {
    if (blocks.empty() || usedInBlock + sizeof(Thunk) > kBlockSize) {
      void* block = VirtualAlloc(nullptr, kBlockSize, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
      if (!block) return nullptr;
      blocks.push_back(static_cast<uint8_t*>(block));
      usedInBlock = 0;
    }
    auto thunk = reinterpret_cast<Thunk*>(blocks.back() + usedInBlock);
    usedInBlock += sizeof(Thunk);
    thunk->counter = 0;
    thunk->target = reinterpret_cast<uintptr_t>(target);
    WriteThunkCode(thunk, tlsIndex);
    FlushInstructionCache(GetCurrentProcess(), thunk, sizeof(Thunk));
    return thunk;
  }

  Module* Find(HMODULE handle) {
    for (auto& m : modules) {
      if (m->handle == handle) return m.get();
    }
    return nullptr;
  }

  Module* Containing(const void* address) {
    auto at = reinterpret_cast<uintptr_t>(address);
    for (auto& m : modules) {
      if (at >= m->begin && at < m->end) return m.get();
    }
    return nullptr;
  }
};

// Never destroyed: thunks may still run while the process exits.
State& TheState() {
  static State* state = new State;
  return *state;
}

// Marks the calling thread as inside the counter, so that the thunks skip
// the counter's own calls (and those of the runtime under it).
class OwnCalls {
 public:
  explicit OwnCalls(const State& state)
      : slot_(state.tlsIndex < 64 ? TlsSlotAddress(state.tlsIndex) : nullptr),
        previous_(slot_ ? *slot_ : nullptr) {
    if (slot_) *slot_ = reinterpret_cast<void*>(1);
  }
  ~OwnCalls() {
    if (slot_) *slot_ = previous_;
  }
  OwnCalls(const OwnCalls&) = delete;
  OwnCalls& operator=(const OwnCalls&) = delete;
  bool nested() const { return previous_ != nullptr; }

 private:
  void** slot_;
  void* previous_;
};

uint64_t Read(const Thunk* thunk) { return __atomic_load_n(&thunk->counter, __ATOMIC_RELAXED); }

std::string ProcName(LPCSTR name) {
  if (reinterpret_cast<uintptr_t>(name) >> 16 == 0) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  return name;
}

// What attached modules get for GetProcAddress: the real answer, as a
// counting thunk when it lies in a Win32 or runtime DLL. One thunk per
// module and address, handed out again on every later look-up.
FARPROC WINAPI CountingGetProcAddress(HMODULE dll, LPCSTR name) {
  void* returnAddress = __builtin_return_address(0);
  State& state = TheState();
  OwnCalls own(state);
  FARPROC found = state.realGetProcAddress(dll, name);
  if (!found || own.nested()) return found;
  DWORD lastError = GetLastError();
  FARPROC result = found;
  {
    std::lock_guard<std::mutex> hold(state.lock);
    Module* caller = state.Containing(returnAddress);
    void* address = reinterpret_cast<void*>(found);
    if (caller) {
      auto known = caller->found.find(address);
      if (known != caller->found.end()) {
        result = reinterpret_cast<FARPROC>(reinterpret_cast<void*>(known->second));
      } else {
        std::string dllName = ModuleName(dll);
        DllClass dllClass = Classify(dllName, dll);
        Thunk* thunk = dllClass == DllClass::kOther || !IsCode(address) ? nullptr : state.NewThunk(address);
        if (thunk) {
          caller->found[address] = thunk;
          state.records.push_back(Record{caller->handle, caller->name, dllName, ProcName(name),
                                         dllClass == DllClass::kWin32 ? Kind::kWin32 : Kind::kRuntime, thunk});
          result = reinterpret_cast<FARPROC>(reinterpret_cast<void*>(thunk));
        }
      }
    }
  }
  SetLastError(lastError);
  return result;
}

bool Fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

bool WriteEntry(void** entry, void* value) {
  DWORD old;
  if (!VirtualProtect(entry, sizeof(void*), PAGE_READWRITE, &old)) return false;
  *entry = value;
  DWORD ignored;
  VirtualProtect(entry, sizeof(void*), old, &ignored);
  return true;
}

}  // namespace

bool Attach(HMODULE module, std::string* error) {
  State& state = TheState();
  OwnCalls own(state);
  std::lock_guard<std::mutex> hold(state.lock);
  if (!state.error.empty()) return Fail(error, state.error);
  if (!module) return Fail(error, "no module");
  if (state.Find(module)) return true;

  auto base = reinterpret_cast<uint8_t*>(module);
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return Fail(error, "no MZ header");
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE || nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC) {
    return Fail(error, "not an image of this process's architecture");
  }
  auto added = std::make_unique<Module>();
  added->handle = module;
  added->name = ModuleName(module);
  added->begin = reinterpret_cast<uintptr_t>(base);
  added->end = added->begin + nt->OptionalHeader.SizeOfImage;

  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  auto descriptor = imports.Size ? reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress)
                                 : nullptr;
  for (; descriptor && descriptor->Name; ++descriptor) {
    std::string dll = Lower(reinterpret_cast<const char*>(base + descriptor->Name));
    HMODULE handle = GetModuleHandleA(dll.c_str());
    if (!handle) continue;
    DllClass dllClass = Classify(dll, handle);
    // Without the name table the bound IAT says nothing of what it holds.
    if (dllClass == DllClass::kOther || !descriptor->OriginalFirstThunk) continue;
    Kind kind = dllClass == DllClass::kWin32 ? Kind::kWin32 : Kind::kRuntime;
    auto names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
    auto entries = reinterpret_cast<void**>(base + descriptor->FirstThunk);
    for (size_t i = 0; names[i].u1.AddressOfData; ++i) {
      void* original = entries[i];
      // An entry that already leads to a thunk would count every call twice.
      if (state.IsThunk(original) || !IsCode(original)) continue;
      std::string function;
      if (IMAGE_SNAP_BY_ORDINAL(names[i].u1.Ordinal)) {
        function = "#" + std::to_string(IMAGE_ORDINAL(names[i].u1.Ordinal));
      } else {
        function = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData)->Name;
      }
      void* target = original;
      if (kind == Kind::kWin32 && function == "GetProcAddress") {
        target = reinterpret_cast<void*>(&CountingGetProcAddress);
      }
      Thunk* thunk = state.NewThunk(target);
      if (!thunk) return Fail(error, "no memory for thunks");
      if (!WriteEntry(&entries[i], thunk)) {
        // Leave the module as it was.
        for (const Slot& slot : added->slots) WriteEntry(slot.entry, slot.original);
        return Fail(error, "cannot write the import table of " + added->name);
      }
      added->slots.push_back(Slot{&entries[i], original});
      state.records.push_back(Record{module, added->name, dll, function, kind, thunk});
    }
  }
  state.modules.push_back(std::move(added));
  return true;
}

void Detach(HMODULE module) {
  State& state = TheState();
  OwnCalls own(state);
  std::lock_guard<std::mutex> hold(state.lock);
  for (auto m = state.modules.begin(); m != state.modules.end(); ++m) {
    if ((*m)->handle != module) continue;
    for (const Slot& slot : (*m)->slots) WriteEntry(slot.entry, slot.original);
    state.modules.erase(m);
    return;
  }
}

Tally Take() {
  State& state = TheState();
  OwnCalls own(state);
  std::lock_guard<std::mutex> hold(state.lock);
  // One count per caller, DLL and function: a module attached again, or one
  // that imports a function twice, has several thunks for it.
  std::map<std::tuple<HMODULE, std::string, std::string>, Count> merged;
  for (const Record& r : state.records) {
    uint64_t calls = Read(r.thunk);
    if (calls == 0) continue;
    Count& count = merged[std::make_tuple(r.caller, r.dll, r.function)];
    count.caller = r.caller;
    count.module = r.module;
    count.dll = r.dll;
    count.function = r.function;
    count.kind = r.kind;
    count.calls += calls;
  }
  Tally tally;
  for (auto& entry : merged) tally.counts.push_back(std::move(entry.second));
  return tally;
}

void Reset() {
  State& state = TheState();
  OwnCalls own(state);
  std::lock_guard<std::mutex> hold(state.lock);
  for (const Record& r : state.records) __atomic_store_n(&r.thunk->counter, 0, __ATOMIC_RELAXED);
}

uint64_t Tally::Calls(const std::string& dll, const std::string& function, HMODULE caller) const {
  uint64_t total = 0;
  for (const Count& c : counts) {
    if ((!caller || c.caller == caller) && c.dll == Lower(dll) && Lower(c.function) == Lower(function)) {
      total += c.calls;
    }
  }
  return total;
}

uint64_t Tally::Total(Kind kind, HMODULE caller) const {
  uint64_t total = 0;
  for (const Count& c : counts) {
    if (c.kind == kind && (!caller || c.caller == caller)) total += c.calls;
  }
  return total;
}

std::string Tally::Describe() const {
  std::string text;
  for (const Count& c : counts) {
    text += c.module + ": " + c.dll + "!" + c.function + " " + std::to_string(c.calls) +
            (c.kind == Kind::kWin32 ? " (win32)\n" : " (runtime)\n");
  }
  return text;
}

Tally operator-(const Tally& after, const Tally& before) {
  Tally difference;
  for (const Count& a : after.counts) {
    uint64_t earlier = 0;
    for (const Count& b : before.counts) {
      if (b.caller == a.caller && b.dll == a.dll && b.function == a.function) earlier = b.calls;
    }
    // A Reset in between leaves fewer calls than before: the later count is
    // all there is to go on.
    Count c = a;
    c.calls = a.calls >= earlier ? a.calls - earlier : a.calls;
    if (c.calls) difference.counts.push_back(std::move(c));
  }
  return difference;
}

}  // namespace bench::win32_calls
