// How the interpreter's values (the host's own Values) read to a user:
// type names, text, numbers.
#pragma once

#include <string>

#include "host.h"

namespace basic {

using rbhost::BasicType;
using rbhost::Value;

// No string or memory block a program makes may grow beyond this; a bigger
// one is the program's error, not an allocation failure.
constexpr size_t kMaxBytes = 64u << 20;

// "Integer", "String", "Nil", "FolderItem", "Shell"...
std::string TypeNameOf(rbhost::Host& host, const Value& v);
// "an Integer", "a String", "Nil", "a FolderItem"
std::string WithArticle(const std::string& typeName);

bool IsNumber(const Value& v);
double NumberOf(const Value& v);
// A new string value; "" is the nil string, as BASIC keeps it.
Value MakeString(rbhost::Host& host, const std::string& text);
// BASIC's Str() of a Double: seven significant digits.
std::string FormatDouble(double d);
// A number in a message: whole numbers in full, others as Str() shows them.
std::string NumberText(double d);
// Text of an Integer, Double, Boolean or String; false for an object.
bool TextOf(rbhost::Host& host, const Value& v, std::string* text);
// Is `typeName` a type that a Dim can name? Also the canonical spelling.
bool IsKnownObjectType(rbhost::Host& host, const std::string& typeName);

}  // namespace basic
