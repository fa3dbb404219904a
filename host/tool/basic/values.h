// How the interpreter's values read to a user: type names, text, numbers,
// and whether an object belongs to a class.
#pragma once

#include <string>

#include "script_value.h"

namespace basic {

using rbhost::Value;

// "Integer", "String", "Nil", "FolderItem", "Shell", "String()"...
std::string TypeNameOf(rbhost::Host& host, const Val& v);
// The same for the host's Values that a plug-in call takes.
std::string TypeNameOf(rbhost::Host& host, const Value& v);
bool IsNumber(const Value& v);
// "an Integer", "a String", "Nil", "a FolderItem"
std::string WithArticle(const std::string& typeName);

// BASIC's Str() of a Double: seven significant digits.
std::string FormatDouble(double d);
// A number in a message: whole numbers in full, others as Str() shows them.
std::string NumberText(double d);
// Text of an Integer, Double, Boolean or String; false for anything else.
bool TextOf(const Val& v, std::string* text);
// Is `typeName` a type that a Dim can name? Also the canonical spelling.
bool IsKnownObjectType(rbhost::Host& host, const std::string& typeName);
// The Type a plug-in declaration names ("integer", "folderitem", "Counter").
Type TypeOfDeclared(BasicType basic, const std::string& typeName);

}  // namespace basic
