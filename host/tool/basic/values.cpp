#include "values.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "script_exception.h"

namespace basic {

using rbhost::ObjectKind;
using rbhost::SameName;

std::string TypeNameOf(rbhost::Host& host, const Val& v) {
  switch (v.kind()) {
    case Val::Kind::None: return "nothing";
    case Val::Kind::Integer: return "Integer";
    case Val::Kind::Double: return "Double";
    case Val::Kind::Boolean: return "Boolean";
    case Val::Kind::String: return "String";
    case Val::Kind::Array: return v.array()->element.Name() + "()";
    case Val::Kind::Instance: return v.instance()->cls->name;
    case Val::Kind::Object: {
      if (!v.object()) return "Nil";
      ObjectKind kind = host.KindOf(v.object());
      if (kind != ObjectKind::Instance) return rbhost::HostTypeName(kind);
      const ClassRecord* record = host.ClassOf(v.object());
      return record && record->name ? record->name : "Object";
    }
  }
  return "?";
}

std::string TypeNameOf(rbhost::Host& host, const Value& v) { return TypeNameOf(host, FromHost(host, v)); }

bool IsNumber(const Value& v) { return v.type() == BasicType::Integer || v.type() == BasicType::Double; }

std::string WithArticle(const std::string& typeName) {
  if (typeName == "Nil" || typeName == "nothing") return typeName;
  char c = static_cast<char>(std::tolower(static_cast<unsigned char>(typeName.empty() ? 'x' : typeName[0])));
  bool vowel = c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
  return (vowel ? "an " : "a ") + typeName;
}

std::string FormatDouble(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "INF" : "-INF";
  char text[40];
  std::snprintf(text, sizeof text, "%.7g", d);
  std::string s = text;
  // "1e+07" reads as BASIC writes it: "1e+7".
  size_t e = s.find('e');
  if (e != std::string::npos) {
    size_t digits = e + 2;
    while (digits + 1 < s.size() && s[digits] == '0') s.erase(digits, 1);
  }
  if (s == "-0") s = "0";
  return s;
}

std::string NumberText(double d) {
  if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e18) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", d);
    return text;
  }
  return FormatDouble(d);
}

bool TextOf(const Val& v, std::string* text) {
  switch (v.kind()) {
    case Val::Kind::Integer: *text = std::to_string(v.integer()); return true;
    case Val::Kind::Double: *text = FormatDouble(v.real()); return true;
    case Val::Kind::Boolean: *text = v.boolean() ? "True" : "False"; return true;
    case Val::Kind::String: *text = v.text(); return true;
    default: return false;
  }
}

bool IsKnownObjectType(rbhost::Host& host, const std::string& typeName) {
  for (const char* t : {"Object", "FolderItem", "MemoryBlock", "Window"}) {
    if (SameName(t, typeName)) return true;
  }
  for (const auto& r : host.Registrations()) {
    if (r.kind != rbhost::Registration::Kind::Class || !r.classRecord) continue;
    if (r.classRecord->name && SameName(r.classRecord->name, typeName)) return true;
    if (r.classRecord->baseName && SameName(r.classRecord->baseName, typeName)) return true;
  }
  return false;
}

Type TypeOfDeclared(BasicType basic, const std::string& typeName) {
  Type t;
  switch (basic) {
    case BasicType::Integer: t.kind = Val::Kind::Integer; break;
    case BasicType::Double: t.kind = Val::Kind::Double; break;
    case BasicType::Boolean: t.kind = Val::Kind::Boolean; break;
    case BasicType::String: t.kind = Val::Kind::String; break;
    case BasicType::Object: t.kind = Val::Kind::Object; t.className = typeName; break;
    case BasicType::None: break;
  }
  return t;
}

bool ObjectIsA(rbhost::Host& host, const Val& v, const Type& t) {
  if (v.kind() == Val::Kind::Instance) {
    const InstanceRep* o = v.instance();
    return o->cls->IsA(t.className) || (o->base && rbhost::ObjectIsA(host, o->base, t.className));
  }
  return v.kind() == Val::Kind::Object && rbhost::ObjectIsA(host, v.object(), t.className);
}

namespace {

bool SameType(const Type& a, const Type& b) {
  if (a.kind != b.kind || a.isArray != b.isArray || (a.isArray && a.dims != b.dims)) return false;
  return a.kind != Val::Kind::Object || SameName(a.className, b.className);
}

}  // namespace

Val Convert(rbhost::Host& host, Val v, const Type& t, const std::string& what, Location at) {
  if (t.isArray) {
    if (v.kind() == Val::Kind::Array && SameType(v.array()->element, t.Element()) &&
        static_cast<size_t>(t.dims) == std::max<size_t>(1, v.array()->bounds.size()))
      return v;
  } else {
    switch (t.kind) {
      case Val::Kind::Integer:
        if (v.kind() == Val::Kind::Integer) return v;
        if (v.kind() == Val::Kind::Double) {
          double d = v.real();
          if (!(d >= -2147483648.0 && d < 2147483648.0)) Fail(at, NumberText(d) + " is out of the Integer range");
          return Val::Integer(static_cast<int32_t>(d));
        }
        break;
      case Val::Kind::Double:
        if (v.IsNumber()) return Val::Double(v.number());
        break;
      case Val::Kind::Object:
        if (v.IsObject() && ObjectIsA(host, v, t)) return v;
        break;
      default:
        if (v.kind() == t.kind) return v;
        break;
    }
  }
  std::string message = "cannot assign " + WithArticle(TypeNameOf(host, v)) + " to " + what + ", which is " +
                        WithArticle(t.Name());
  // An object of a superclass is found to be of another class only now.
  if (v.IsObject() && t.kind == Val::Kind::Object && !t.isArray) Raise(at, "TypeMismatchException", message);
  Fail(at, message);
}

}  // namespace basic
