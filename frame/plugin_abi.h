// The binary interface between a REALbasic host and a plug-in library.
//
// Calling convention: every call across the host boundary, in both directions
// (the resolver, every host service, every function named in a record), is
// cdecl. RB_CDECL spells it on every function-pointer type so that a
// cdecl/stdcall mismatch cannot creep in on i686.
//
// Records are arrays of little-endian 32-bit words; the host keeps pointers
// into them and writes `instanceOffset`, so they are static writable data.
//
// The deliverables are i686. The same sources also build for x86_64, only so
// that the tests run on machines that cannot execute 32-bit code; there the
// records take their natural layout (pointers 8 bytes, integers 32 bits) and
// the byte-exact checks below apply to i686 alone.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define RB_CDECL __cdecl
#else
#define RB_CDECL
#endif

#if defined(__i386__) || defined(_M_IX86)
#define RB_ABI_I686 1
#else
#define RB_ABI_I686 0
#endif
static_assert(RB_ABI_I686 || sizeof(void*) == 8, "i686, or the x86_64 test build");

// A host string, as plug-ins read it in place: word 1 points to the storage
// (content one byte after it, NUL-terminated), word 3 holds the length in
// bytes (its low 32 bits). Words are pointer-sized: offsets 4 and 12 on i686,
// 8 and 24 on x86_64. Null is the nil string.
struct HostStringObject;
using HostString = HostStringObject*;

// Any host object: an instance of a registered class, a folder item, a memory
// block, a window. Null is nil.
struct HostObjectInstance;
using HostObject = HostObjectInstance*;

using HostResolver = void*(RB_CDECL*)(const char* serviceName);

// Functions named in records have many signatures; the records hold them as
// untyped words, and the host calls each with the types its declaration gives.
using RecordFunction = void*;

// Getter or setter word meaning "the host reads or writes the field itself".
#define RB_DIRECT_FIELD (reinterpret_cast<RecordFunction>(static_cast<intptr_t>(-1)))
// Turns a plug-in function, or nullptr, into a record word. A cast in the old
// style because it must take both (a function address needs a reinterpret
// cast, nullptr a static one).
#define RB_FUNCTION(f) ((RecordFunction)(f))

constexpr int32_t kPluginInterfaceVersion = 5;
constexpr int32_t kRecordVersion = 5;

struct PropertyRecord {
  uint32_t reserved0;
  const char* name;
  const char* typeName;
  int32_t flags;
  RecordFunction getter;
  RecordFunction setter;
  int32_t parameter;
  uint32_t reserved7;
  uint32_t reserved8;
  uint32_t reserved9;
};

struct MethodRecord {
  RecordFunction function;
  RecordFunction setter;
  const char* declaration;
};

struct EventRecord {
  const char* declaration;
  uint32_t reserved1;
};

struct ClassRecord {
  int32_t version;
  const char* name;
  const char* baseName;
  int32_t instanceSize;
  int32_t instanceOffset;  // written by the host at registration
  RecordFunction constructor;
  RecordFunction destructor;
  PropertyRecord* properties;
  int32_t propertyCount;
  MethodRecord* methods;
  int32_t methodCount;
  EventRecord* events;
  int32_t eventCount;
  uint32_t reserved13;
  uint32_t reserved14;
  uint32_t reserved15;
  uint32_t reserved16;
  uint32_t reserved17;
};

#if RB_ABI_I686
static_assert(sizeof(PropertyRecord) == 40);
static_assert(offsetof(PropertyRecord, name) == 4);
static_assert(offsetof(PropertyRecord, typeName) == 8);
static_assert(offsetof(PropertyRecord, flags) == 12);
static_assert(offsetof(PropertyRecord, getter) == 16);
static_assert(offsetof(PropertyRecord, setter) == 20);
static_assert(offsetof(PropertyRecord, parameter) == 24);
static_assert(offsetof(PropertyRecord, reserved9) == 36);

static_assert(sizeof(MethodRecord) == 12);
static_assert(offsetof(MethodRecord, function) == 0);
static_assert(offsetof(MethodRecord, setter) == 4);
static_assert(offsetof(MethodRecord, declaration) == 8);

static_assert(sizeof(EventRecord) == 8);
static_assert(offsetof(EventRecord, declaration) == 0);
static_assert(offsetof(EventRecord, reserved1) == 4);

static_assert(sizeof(ClassRecord) == 72);
static_assert(offsetof(ClassRecord, version) == 0);
static_assert(offsetof(ClassRecord, name) == 4);
static_assert(offsetof(ClassRecord, baseName) == 8);
static_assert(offsetof(ClassRecord, instanceSize) == 12);
static_assert(offsetof(ClassRecord, instanceOffset) == 16);
static_assert(offsetof(ClassRecord, constructor) == 20);
static_assert(offsetof(ClassRecord, destructor) == 24);
static_assert(offsetof(ClassRecord, properties) == 28);
static_assert(offsetof(ClassRecord, propertyCount) == 32);
static_assert(offsetof(ClassRecord, methods) == 36);
static_assert(offsetof(ClassRecord, methodCount) == 40);
static_assert(offsetof(ClassRecord, events) == 44);
static_assert(offsetof(ClassRecord, eventCount) == 48);
static_assert(offsetof(ClassRecord, reserved13) == 52);
static_assert(offsetof(ClassRecord, reserved17) == 68);
#endif

// Byte offsets of the host string's words that plug-ins read directly.
constexpr size_t kHostStringStorageOffset = 1 * sizeof(void*);
constexpr size_t kHostStringLengthOffset = 3 * sizeof(void*);
#if RB_ABI_I686
static_assert(kHostStringStorageOffset == 4 && kHostStringLengthOffset == 12);
#endif
