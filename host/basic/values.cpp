#include "values.h"
#include "runtime.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "script_exception.h"

namespace basic {

using rbhost::ObjectKind;
using rbhost::SameName;

std::string TypeNameOf(rbhost::Host& host, const Val& v) {
  switch (v.kind()) {
    case Val::Kind::None: return "nothing";
    case Val::Kind::Integer: return "Integer";
    case Val::Kind::Double: return "Double";
    case Val::Kind::Int64: return "Int64";
    case Val::Kind::Color: return "Color";
    case Val::Kind::Variant: return "Variant";
    case Val::Kind::Boolean: return "Boolean";
    case Val::Kind::String: return "String";
    case Val::Kind::Array: {
      Type t = v.array()->element;
      t.isArray = true;
      t.dims = v.array()->bounds.empty() ? 1 : static_cast<int>(v.array()->bounds.size());
      return t.Name();
    }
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
    case Val::Kind::Int64: *text = std::to_string(v.whole()); return true;
    case Val::Kind::Color: {
      char rgb[16];
      std::snprintf(rgb, sizeof rgb, "&h00%06X", static_cast<unsigned>(v.rgb()));
      *text = rgb;
      return true;
    }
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

bool ValueIsA(rbhost::Host& host, const Val& v, const Type& t) {
  if (v.kind() == Val::Kind::Instance) {
    const InstanceRep* o = v.instance();
    return o->cls->IsA(t.className) || (o->base && rbhost::ObjectIsA(host, o->base, t.className));
  }
  return v.kind() == Val::Kind::Object && rbhost::ObjectIsA(host, v.object(), t.className);
}

namespace {


}  // namespace

namespace {

[[noreturn]] void OutOfRange(double d, const Type& t, Location at) {
  Fail(at, NumberText(d) + " is out of the " + t.Name() + " range");
}

int64_t WholeOf(const Val& v, const Type& t, double least, double most, Location at) {
  if (v.IsWhole()) return v.whole();
  double d = std::trunc(v.real());
  if (!(d >= least && d <= most)) OutOfRange(v.real(), t, at);
  return static_cast<int64_t>(d);
}

}  // namespace

Val Convert(Runtime& rt, Val v, const Type& t, const std::string& what, Location at) {
  if (t.isArray) {
    if (v.kind() == Val::Kind::Array && v.array()->element.Same(t.Element()) &&
        static_cast<size_t>(t.dims) == std::max<size_t>(1, v.array()->bounds.size()))
      return v;
  } else {
    switch (t.kind) {
      case Val::Kind::Integer:
        if (v.kind() == Val::Kind::Integer) return v;
        // An Int64 wraps, as BASIC's conversion between whole numbers does.
        if (v.kind() == Val::Kind::Int64) return Val::Integer(static_cast<int32_t>(static_cast<uint32_t>(v.whole())));
        if (v.kind() == Val::Kind::Double) {
          double d = v.real();
          if (!(d >= -2147483648.0 && d < 2147483648.0)) Fail(at, NumberText(d) + " is out of the Integer range");
          return Val::Integer(static_cast<int32_t>(d));
        }
        break;
      case Val::Kind::Int64:
        if (!v.IsNumber()) break;
        if (t.unsigned32) return Val::Int64(static_cast<uint32_t>(WholeOf(v, t, -2147483648.0, 4294967295.0, at)));
        return Val::Int64(WholeOf(v, t, -9223372036854775808.0, 9223372036854774784.0, at));
      case Val::Kind::Double:
        if (!v.IsNumber()) break;
        return Val::Double(t.single ? static_cast<double>(static_cast<float>(v.number())) : v.number());
      case Val::Kind::Variant: return v;
      case Val::Kind::Object:
        if (v.IsObject() && ValueIsA(rt.host(), v, t)) return v;
        break;
      default:
        if (v.kind() == t.kind) return v;
        break;
    }
  }
  // The resolver lets through only what may fit: a value found not to fit
  // only now came from a Variant, or is an object of a superclass found to
  // be of another class.
  Raise(rt, at, "TypeMismatchException", "cannot assign " + WithArticle(TypeNameOf(rt.host(), v)) + " to " + what +
                                         ", which is " + WithArticle(t.Name()));
}

namespace {

// Text of a sign and at most nine digits, the common case of a Variant's
// text read as a number: what strtod would give, without its cost.
bool ShortWhole(const std::string& text, int32_t* out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  size_t digits = text.size() - i;
  if (digits == 0 || digits > 9) return false;
  int32_t n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + (text[i] - '0');
  }
  *out = negative ? -n : n;
  return true;
}

}  // namespace

Val ConvertVariant(Runtime& rt, Val v, const Type& t, const std::string& what, Location at) {
  if (!t.isArray) {
    // An empty Variant gives the type's default; Nil, to an object type.
    if (v.kind() == Val::Kind::Object && !v.object() && t.kind != Val::Kind::Object && t.kind != Val::Kind::Variant)
      return DefaultOf(rt, t);
    switch (t.kind) {
      case Val::Kind::String: {
        if (v.kind() == Val::Kind::String) return v;  // the same text, shared
        std::string text;
        if (TextOf(v, &text)) return Val::String(std::move(text));
        break;
      }
      case Val::Kind::Boolean:
        if (v.kind() == Val::Kind::String) return Val::Boolean(rbhost::SameName(v.text(), "True"));
        if (v.IsNumber()) return Val::Boolean(v.number() != 0);
        break;
      case Val::Kind::Integer:
      case Val::Kind::Int64:
      case Val::Kind::Double:
        if (v.kind() == Val::Kind::String) {
          int32_t whole;
          if (ShortWhole(v.text(), &whole)) return Convert(rt, Val::Integer(whole), t, what, at);
          return Convert(rt, Val::Double(std::strtod(v.text().c_str(), nullptr)), t, what, at);
        }
        if (v.kind() == Val::Kind::Boolean) return Convert(rt, Val::Integer(v.boolean() ? 1 : 0), t, what, at);
        break;
      default: break;
    }
  }
  return Convert(rt, std::move(v), t, what, at);
}

}  // namespace basic
