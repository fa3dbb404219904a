// The interpreter's own values: numbers, Booleans, byte strings, plug-in and
// host objects, arrays, and objects of the program's classes (exceptions
// among them). Small and cheap to copy, so
// that a loop of integer arithmetic makes no allocation; a string or an
// array is shared by reference count, an object holds one host reference.
// Only at a plug-in call do they become the host's own Values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host.h"

namespace basic {

using rbhost::BasicType;

// No string or MemoryBlock a program makes may grow beyond this, nor an
// array beyond kMaxElements: a bigger one raises OutOfMemoryException, as
// REALbasic does when memory runs out, before anything is allocated.
constexpr size_t kMaxBytes = 64u << 20;
constexpr size_t kMaxElements = 1u << 22;

struct ArrayRep;
struct InstanceRep;
struct ClassInfo;
class Runtime;
struct TextRep {
  int refs;
  std::string text;
};
// A plug-in or host object, shared by the program's copies, which hold one
// reference of the host's between them.
struct ObjectRep {
  int refs;
  HostObject object;
  rbhost::Host* host;
};

class Val {
 public:
  // Object: a host or plug-in object, or Nil; Instance: an object of a
  // class of the program, never Nil.
  // Variant is a type's only: a Variant variable holds a value of any other.
  enum class Kind : uint8_t { None, Integer, Double, Boolean, Int64, Color, Variant, String, Object, Array, Instance };

  Val() : kind_(Kind::None) { bits_.integer = 0; }
  static Val Integer(int32_t v) { return Val(Kind::Integer, v); }
  static Val Double(double v) {
    Val r(Kind::Double, 0);
    r.bits_.real = v;
    return r;
  }
  static Val Boolean(bool v) { return Val(Kind::Boolean, v ? 1 : 0); }
  static Val Int64(int64_t v) {
    Val r(Kind::Int64, 0);
    r.bits_.int64 = v;
    return r;
  }
  static Val Color(uint32_t rgb) { return Val(Kind::Color, static_cast<int32_t>(rgb & 0xFFFFFFu)); }
  static Val String(std::string text);
  static Val EmptyString() { return Val(Kind::String, 0); }
  // `retain`: add a reference of its own; otherwise adopt the caller's.
  static Val Object(rbhost::Host& host, HostObject o, bool retain);
  static Val NilObject() { return Val(Kind::Object, 0); }
  static Val Array(ArrayRep* adopted);
  static Val Instance(InstanceRep* adopted);

  Val(const Val& o) : kind_(o.kind_), bits_(o.bits_) {
    if (kind_ >= Kind::String) Retain();
  }
  Val(Val&& o) noexcept : kind_(o.kind_), bits_(o.bits_) { o.kind_ = Kind::None; }
  Val& operator=(const Val& o) {
    if (this != &o) {
      Val copy(o);
      Swap(copy);
    }
    return *this;
  }
  Val& operator=(Val&& o) noexcept {
    Swap(o);
    return *this;
  }
  ~Val() {
    if (kind_ >= Kind::String) Release();
  }
  void Swap(Val& o) noexcept {
    std::swap(kind_, o.kind_);
    std::swap(bits_, o.bits_);
  }

  Kind kind() const { return kind_; }
  bool IsNumber() const { return kind_ == Kind::Integer || kind_ == Kind::Double || kind_ == Kind::Int64; }
  bool IsWhole() const { return kind_ == Kind::Integer || kind_ == Kind::Int64; }
  int32_t integer() const { return bits_.integer; }
  double real() const { return bits_.real; }
  double number() const {
    return kind_ == Kind::Integer ? bits_.integer : kind_ == Kind::Int64 ? static_cast<double>(bits_.int64) : bits_.real;
  }
  int64_t whole() const { return kind_ == Kind::Int64 ? bits_.int64 : bits_.integer; }  // of an Integer or Int64
  uint32_t rgb() const { return static_cast<uint32_t>(bits_.integer); }
  bool boolean() const { return bits_.integer != 0; }
  const std::string& text() const;  // of a String
  HostObject object() const { return kind_ == Kind::Object && bits_.object ? bits_.object->object : nullptr; }
  ArrayRep* array() const { return bits_.array; }
  InstanceRep* instance() const { return bits_.instance; }
  bool IsObject() const { return kind_ == Kind::Object || kind_ == Kind::Instance; }
  // Nil, or the same object.
  bool SameObject(const Val& o) const {
    return kind_ == o.kind_ && (kind_ == Kind::Object ? object() == o.object() : bits_.instance == o.bits_.instance);
  }
  // A String's text that no other value shares, for appending in place;
  // null for "" or a shared one.
  std::string* UniqueText() { return kind_ == Kind::String && bits_.string && bits_.string->refs == 1 ? &bits_.string->text : nullptr; }
  // Empty again, what it held released.
  void Reset() {
    if (kind_ >= Kind::String) Release();
    kind_ = Kind::None;
  }
  // A variable of type Integer keeps its kind: set it without a release.
  void SetInteger(int32_t v) {
    if (kind_ >= Kind::String) Release();
    kind_ = Kind::Integer;
    bits_.integer = v;
  }

 private:
  Val(Kind k, int32_t i) : kind_(k) {
    bits_.real = 0;
    bits_.integer = i;
  }
  // Inline, for every copy of a string or object; what its last release
  // frees is FreeLast's.
  void Retain();
  void Release();
  void FreeLast();

  Kind kind_;
  union Bits {
    int32_t integer;
    int64_t int64;
    double real;
    TextRep* string;     // null for ""
    ObjectRep* object;  // null for Nil
    ArrayRep* array;
    InstanceRep* instance;
  } bits_;
};

// A declared type: a basic type, a class, or an array of either.
struct Type {
  Val::Kind kind = Val::Kind::None;  // Object for every class, the program's too
  std::string className;  // for objects, as the program spelled it
  const ClassInfo* cls = nullptr;  // a class of the program or a built-in exception
  bool isArray = false;
  int dims = 1;  // of an array
  // Kept in a Double and an Int64, rounded and wrapped to their ranges.
  bool single = false;
  bool unsigned32 = false;

  Type Element() const {
    Type t = *this;
    t.isArray = false;
    t.dims = 1;
    return t;
  }
  std::string Name() const;  // "Integer", "FolderItem", "String()"
  // The same type: kind, width, class (by name) and dimensions.
  bool Same(const Type& o) const;
};

// Every live one is its runtime's, so that arrays that hold themselves (through
// a Variant) are freed when the program ends.
struct ArrayRep {
  explicit ArrayRep(Runtime& rt);
  ~ArrayRep();
  ArrayRep(const ArrayRep&) = delete;
  ArrayRep& operator=(const ArrayRep&) = delete;
  int refs = 1;
  Runtime& runtime;
  ArrayRep* prev = nullptr;
  ArrayRep* next = nullptr;
  Type element;
  std::vector<Val> items;     // a multi-dimensional array's row by row
  std::vector<int32_t> bounds;  // each dimension's upper bound; empty for one dimension
};

// An object of a class of the program: its properties, the inherited first.
// Every live one is its runtime's, so that objects that hold each other are
// freed when the program ends.
struct InstanceRep {
  InstanceRep(Runtime& rt, const ClassInfo* c);
  ~InstanceRep();
  InstanceRep(const InstanceRep&) = delete;
  InstanceRep& operator=(const InstanceRep&) = delete;
  int refs = 1;
  Runtime& runtime;
  const ClassInfo* cls;
  std::vector<Val> fields;
  bool destroyed = false;  // its Destructor has run
  HostObject base = nullptr;  // the plug-in class's instance it is built on, held
  InstanceRep* prev = nullptr;
  InstanceRep* next = nullptr;
};
inline void Val::Retain() {
  switch (kind_) {
    case Kind::String:
      if (bits_.string) ++bits_.string->refs;
      break;
    case Kind::Object:
      if (bits_.object) ++bits_.object->refs;
      break;
    case Kind::Array: ++bits_.array->refs; break;
    case Kind::Instance: ++bits_.instance->refs; break;
    default: break;
  }
}

inline void Val::Release() {
  int* refs = nullptr;
  switch (kind_) {
    case Kind::String: refs = bits_.string ? &bits_.string->refs : nullptr; break;
    case Kind::Object: refs = bits_.object ? &bits_.object->refs : nullptr; break;
    case Kind::Array: refs = &bits_.array->refs; break;
    case Kind::Instance: refs = &bits_.instance->refs; break;
    default: break;
  }
  if (refs && --*refs == 0) {
    FreeLast();
    return;
  }
  kind_ = Kind::None;
}

// The value a variable of type `t` starts with.
Val DefaultOf(Runtime& rt, const Type& t);

// The host's Value for a plug-in call, and back.
rbhost::Value ToHost(rbhost::Host& host, const Val& v);
Val FromHost(rbhost::Host& host, const rbhost::Value& v);

}  // namespace basic
