// Our REALbasic host: loads plug-in libraries, offers them every host service
// through a resolver, keeps what they register, and calls their functions
// with the value representations of the host interface.
//
// One Host is active in a process at a time (the services are plain cdecl
// functions with no context argument). Strings and objects are
// reference-counted, and a ledger checks every release: releasing a
// reference that is not held is reported at once through the violation
// handler, and LiveReferences()/Leaks() tell what is still held.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "declaration.h"
#include "plugin_abi.h"

namespace rbhost {

class Host;

// A value crossing the boundary. A Value holding a string or an object owns
// one reference to it, released when the Value goes away.
class Value {
 public:
  Value() = default;
  static Value Integer(int32_t v);
  static Value Boolean(bool v);
  static Value Double(double v);
  // Adopts the caller's reference (null is nil).
  static Value AdoptString(HostString s);
  static Value AdoptObject(HostObject o);
  // Adds a reference of its own.
  static Value RetainString(HostString s);
  static Value RetainObject(HostObject o);
  static Value NilString() { return AdoptString(nullptr); }
  static Value NilObject() { return AdoptObject(nullptr); }

  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(Value other) noexcept;
  ~Value();

  BasicType type() const { return type_; }
  int32_t integer() const { return integer_; }
  bool boolean() const { return boolean_; }
  double real() const { return real_; }
  HostString string() const { return string_; }
  HostObject object() const { return object_; }
  bool IsNil() const { return (type_ == BasicType::String && !string_) || (type_ == BasicType::Object && !object_); }

 private:
  BasicType type_ = BasicType::None;
  int32_t integer_ = 0;
  bool boolean_ = false;
  double real_ = 0;
  HostString string_ = nullptr;
  HostObject object_ = nullptr;
};

enum class ObjectKind { Instance, MemoryBlock, FolderItem, Window, System };

// The host class name that extension records of this kind of object use
// ("folderitem", "window", "systemclass"); "" for instances.
const char* ExtendedClassName(ObjectKind kind);

// One record handed to the host, in registration order.
struct Registration {
  enum class Kind { Class, Extension, GlobalMethod };
  Kind kind;
  std::string plugin;         // file name of the library that registered it
  ClassRecord* classRecord;   // Class and Extension
  MethodRecord* methodRecord; // GlobalMethod
};

class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The active host, or null.
  static Host* Current();

  // --- Configuration, before Load ---
  // The resolver answers null for this service, always.
  void Withhold(const std::string& service);
  // The resolver answers null for the first `count` lookups of this service.
  void AnswerNullForFirst(const std::string& service, int count);
  // The service is offered but its answer is nil (the services that make
  // strings and objects) or empty.
  void AnswerNil(const std::string& service);
  // The resolver answers null for every name.
  void WithholdAll();
  void SetRBVersion(double version) { rbVersion_ = version; }
  void SetViolationHandler(std::function<void(const std::string&)> handler);

  // --- Loading ---
  // Loads a plug-in library and calls REALPluginMain with the resolver.
  // A path without a folder is taken from the folder of the running program.
  bool Load(const std::string& path, std::string* error = nullptr);
  static std::string ProgramFolder();

  // --- What happened ---
  const std::vector<std::string>& Lookups() const { return lookups_; }
  int CallCount(const std::string& service) const;
  int TotalServiceCalls() const;
  int EnterMoviesCalls() const { return CallCount("REALenterMovies"); }
  // The version announced through "RegisterPluginVersion", or -1.
  int32_t AnnouncedVersion() const { return announcedVersion_; }
  const std::vector<Registration>& Registrations() const { return registrations_; }
  const ClassRecord* FindClass(std::string_view name) const;

  // --- Strings ---
  HostString NewString(std::string_view bytes);  // one reference, the caller's
  std::string Text(HostString s) const;           // "" for nil
  std::string Text(const Value& v) const { return Text(v.string()); }
  uint32_t Encoding(HostString s) const;
  int RefCount(const void* stringOrObject) const;  // 0 when not live

  // --- Objects (each returned with one reference, the caller's) ---
  // An instance as BASIC `new` makes it: zero-filled, then the constructor.
  HostObject NewInstance(std::string_view className);
  HostObject NewMemoryBlock(int32_t size);
  HostObject NewFolderItem(const std::string& path);
  // A window object holding a real native window, or none (handle -1).
  HostObject NewWindow(bool native = true);
  // The system object that carries the "systemclass" extension (the host's own).
  HostObject SystemObject();
  ObjectKind KindOf(HostObject o) const;
  std::string PathOf(HostObject folderItem) const;
  HWND WindowHandleOf(HostObject window) const;
  std::vector<uint8_t>* BlockBytes(HostObject block);
  // The plug-in data of an instance (address + the class's instanceOffset).
  void* InstanceDataOf(HostObject instance) const;
  const ClassRecord* ClassOf(HostObject instance) const;

  void Retain(HostString s);
  void Release(HostString s);
  void Retain(HostObject o);
  void Release(HostObject o);

  // --- Calls, found by BASIC name (any case) ---
  // Class and extension methods on `self`; global methods with self null.
  // The overload is chosen by argument count and types. On failure the
  // result is empty and `error` says why.
  bool TryCall(HostObject self, std::string_view method, const std::vector<Value>& args, Value* result,
               std::string* error);
  bool TryCallGlobal(std::string_view method, const std::vector<Value>& args, Value* result, std::string* error);
  // Reading and assigning properties, direct fields included, and methods
  // with a setter.
  bool TryGet(HostObject self, std::string_view property, Value* result, std::string* error);
  bool TrySet(HostObject self, std::string_view property, const Value& value, std::string* error);

  // The same, with a failure reported as a violation.
  Value Call(HostObject self, std::string_view method, const std::vector<Value>& args = {});
  Value CallGlobal(std::string_view method, const std::vector<Value>& args = {});
  Value Get(HostObject self, std::string_view property);
  void Set(HostObject self, std::string_view property, const Value& value);

  // Calls a record's function with the representation of `declaration`.
  // `self` is passed first unless null and `isGlobal`.
  Value Invoke(RecordFunction function, const Declaration& declaration, HostObject self, bool isGlobal,
               const std::vector<Value>& args);
  Value InvokeGetter(const PropertyRecord& property, HostObject self);
  void InvokeSetter(const PropertyRecord& property, HostObject self, const Value& value);

  // --- Ledger ---
  // References held on live strings and objects, the host's own system
  // object excepted.
  int LiveReferences() const;
  std::vector<std::string> Leaks() const;
  void ReportViolation(const std::string& message);

  // The resolver handed to REALPluginMain (it answers for the active host).
  static HostResolver Resolver();

  // Service implementations reach the host through these.
  struct Impl;

 private:
  struct StringInfo {
    int refs = 0;
    uint32_t encoding = 0;
  };
  struct ObjectInfo {
    ObjectKind kind = ObjectKind::Instance;
    int refs = 0;
    const ClassRecord* record = nullptr;  // Instance
    std::vector<uint8_t> bytes;          // MemoryBlock
    std::string path;                    // FolderItem
    HWND window = nullptr;               // Window
    bool ownsWindow = false;
  };
  struct Method {
    const MethodRecord* record;
    Declaration declaration;
  };

  HostString MakeString(const char* bytes, int32_t length);
  HostObject MakeObject(ObjectKind kind, const ClassRecord* record, size_t dataSize);
  void DestroyString(HostString s);
  void DestroyObject(HostObject o);
  void Bury(void* block);
  bool IsLiveString(HostString s) const { return strings_.count(s) != 0; }
  bool IsLiveObject(HostObject o) const { return objects_.count(o) != 0; }
  bool ServiceAnswersNil(const char* service) const { return answerNil_.count(service) != 0; }
  void CountCall(const char* service);
  void* Resolve(const char* name);
  void AddRegistration(Registration::Kind kind, ClassRecord* cls, MethodRecord* method);
  // Methods callable on `self` (its class, then extensions of its host class).
  std::vector<Method> MethodsOf(HostObject self) const;
  std::vector<Method> GlobalMethods() const;
  bool CallAmong(const std::vector<Method>& candidates, HostObject self, bool isGlobal, std::string_view method,
                 const std::vector<Value>& args, Value* result, std::string* error);
  const PropertyRecord* FindProperty(HostObject self, std::string_view name) const;

  std::function<void(const std::string&)> violation_;
  std::set<std::string> withheld_;
  std::map<std::string, int> nullFirst_;
  std::set<std::string, std::less<>> answerNil_;
  bool withholdAll_ = false;
  double rbVersion_ = 5.5;
  std::vector<std::string> lookups_;
  std::map<std::string, int, std::less<>> callCounts_;
  int32_t announcedVersion_ = -1;
  std::vector<HMODULE> libraries_;
  std::string loadingPlugin_;
  std::vector<Registration> registrations_;
  int classesRegistered_ = 0;
  std::unordered_map<HostString, StringInfo> strings_;
  std::unordered_map<HostObject, ObjectInfo> objects_;
  std::vector<void*> graveyard_;  // poisoned blocks, freed late so addresses are not reused at once
  size_t graveyardNext_ = 0;
  HostObject system_ = nullptr;
  bool comInitialized_ = false;
  Host* previous_ = nullptr;  // the host that was active before this one
};

}  // namespace rbhost
