// The classes a program declares, and the exception classes every program
// has: their properties and what each inherits.
#pragma once

#include <string>
#include <vector>

#include "script_value.h"
#include "source_error.h"

namespace basic {

struct ClassInfo {
  struct Field {
    std::string name;
    Type type;
  };
  std::string name;
  Location at;
  const ClassInfo* parent = nullptr;
  std::vector<Field> fields;  // the inherited first: an object's field i is fields[i]
  bool builtin = false;

  bool IsA(const ClassInfo* other) const;
  bool IsA(const std::string& className) const;
  bool IsException() const;
  int FieldIndex(const std::string& name) const;  // -1 when it has none
};

// RuntimeException (Message, ErrorNumber) and the exceptions the
// interpreter raises, each inheriting it; null for any other name.
const ClassInfo* BuiltinClass(const std::string& name);
const ClassInfo& RuntimeExceptionClass();
constexpr int kMessageField = 0;

// A new object of `cls`, its properties at their types' defaults.
Val NewInstance(const ClassInfo& cls);
// An exception of a built-in class with `message`.
Val NewException(const std::string& className, const std::string& message);

}  // namespace basic
