// Builders for the records a plug-in registers, so that its BASIC surface
// reads as tables: counts come from the arrays, every flag has a name, and
// the words that are always 0 are written here once.
//
// They are macros expanding to aggregate initialisers, not functions: a
// function's result is not a constant expression once it holds a function
// address (a cast), so the compiler would build the records at run time,
// among the static initialisers. As aggregates they are static data, in
// place before any code runs, and stay writable for the host.
#pragma once

#include <cstddef>

#include "plugin_abi.h"

namespace frame {

// The `flags` word: 0, or 2 on the Shell properties that cannot be assigned.
constexpr int32_t kNoPropertyFlags = 0;
constexpr int32_t kReadOnlyPropertyFlag = 2;
constexpr int32_t PropertyFlags(int32_t flags = kNoPropertyFlags) { return flags; }

template <typename T, size_t N>
constexpr int32_t CountOf(T (&)[N]) {
  return static_cast<int32_t>(N);
}
constexpr int32_t CountOf(std::nullptr_t) { return 0; }

}  // namespace frame

// Properties. `Data` is the instance-data struct, `member` the field's name
// in it; a last argument, if any, is the `flags` word.
// The host reads and writes the field itself.
#define RB_FIELD(name, type, Data, member, ...)                                                 \
  PropertyRecord {                                                                              \
    0, name, type, frame::PropertyFlags(__VA_ARGS__), RB_DIRECT_FIELD, RB_DIRECT_FIELD,         \
        static_cast<int32_t>(offsetof(Data, member)), 0, 0, 0                                   \
  }
// The host reads the field itself; BASIC cannot assign it.
#define RB_READONLY_FIELD(name, type, Data, member, ...)                                        \
  PropertyRecord {                                                                              \
    0, name, type, frame::PropertyFlags(__VA_ARGS__), RB_DIRECT_FIELD, nullptr,                 \
        static_cast<int32_t>(offsetof(Data, member)), 0, 0, 0                                   \
  }
// The host reads the field itself; an assignment goes through `setter`.
#define RB_FIELD_WITH_SETTER(name, type, Data, member, setter, ...)                             \
  PropertyRecord {                                                                              \
    0, name, type, frame::PropertyFlags(__VA_ARGS__), RB_DIRECT_FIELD, RB_FUNCTION(setter),     \
        static_cast<int32_t>(offsetof(Data, member)), 0, 0, 0                                   \
  }
// Read through `getter`; assigned through `setter`, or not at all (nullptr).
#define RB_ACCESSOR(name, type, getter, setter, ...)                                            \
  PropertyRecord {                                                                              \
    0, name, type, frame::PropertyFlags(__VA_ARGS__), RB_FUNCTION(getter), RB_FUNCTION(setter), \
        0, 0, 0, 0                                                                              \
  }

// A method (of a class, an extension, or global), its declaration beside it.
#define RB_METHOD(function, declaration) \
  MethodRecord { RB_FUNCTION(function), nullptr, declaration }
// An extension method that BASIC may also assign, as a property.
#define RB_ASSIGNABLE_METHOD(function, setter, declaration) \
  MethodRecord { RB_FUNCTION(function), RB_FUNCTION(setter), declaration }

#define RB_EVENT(declaration) \
  EventRecord { declaration, 0 }

// A class. `constructor` and `destructor` are functions or nullptr;
// `properties`, `methods` and `events` are arrays or nullptr.
#define RB_CLASS(name, superclass, instanceSize, constructor, destructor, properties, methods, events)      \
  ClassRecord {                                                                                              \
    kRecordVersion, name, superclass, static_cast<int32_t>(instanceSize), 0, RB_FUNCTION(constructor),       \
        RB_FUNCTION(destructor), properties, frame::CountOf(properties), methods, frame::CountOf(methods),   \
        events, frame::CountOf(events), 0, 0, 0, 0, 0                                                        \
  }
// Methods added to one of the host's own classes ("window", "folderitem",
// "systemclass").
#define RB_EXTENSION(hostClass, methods)                                                                     \
  ClassRecord {                                                                                              \
    kRecordVersion, hostClass, nullptr, 0, 0, nullptr, nullptr, nullptr, 0, methods, frame::CountOf(methods), \
        nullptr, 0, 0, 0, 0, 0, 0                                                                            \
  }
