#include "operators.h"
#include "runtime.h"

#include <cctype>
#include <cmath>

#include "script_exception.h"
#include "string_functions.h"
#include "values.h"

namespace basic {

namespace {

[[noreturn]] void OperandError(Runtime& rt, const std::string& op, const Val& a, const Val& b, Location at) {
  bool word = std::isalpha(static_cast<unsigned char>(op[0])) != 0;
  Fail(at, "cannot apply " + (word ? op : "\"" + op + "\"") + " to " + WithArticle(TypeNameOf(rt.host(), a)) + " and " +
               WithArticle(TypeNameOf(rt.host(), b)));
}

Val Concatenate(Runtime& rt, const std::string& a, const std::string& b, Location at) {
  if (a.size() + b.size() > kMaxBytes)
    Raise(rt, at, "OutOfMemoryException", "the string would be longer than " + std::to_string(kMaxBytes) + " bytes");
  std::string s;
  s.reserve(a.size() + b.size());
  s += a;
  s += b;
  return Val::String(std::move(s));
}

bool Ordered(Op op, int order) {
  switch (op) {
    case Op::Equal: return order == 0;
    case Op::NotEqual: return order != 0;
    case Op::Less: return order < 0;
    case Op::Greater: return order > 0;
    case Op::LessEqual: return order <= 0;
    default: return order >= 0;
  }
}

}  // namespace

bool Compare(Runtime& rt, Op op, const std::string& text, const Val& a, const Val& b, Location at) {
  if (a.IsWhole() && b.IsWhole()) {
    int64_t x = a.whole(), y = b.whole();
    return Ordered(op, x < y ? -1 : (x > y ? 1 : 0));
  }
  if (a.IsNumber() && b.IsNumber()) {
    double x = a.number(), y = b.number();
    if (std::isnan(x) || std::isnan(y)) return op == Op::NotEqual;
    return Ordered(op, x < y ? -1 : (x > y ? 1 : 0));
  }
  if (a.kind() == Val::Kind::String && b.kind() == Val::Kind::String) return Ordered(op, CompareText(a.text(), b.text()));
  bool booleans = a.kind() == Val::Kind::Boolean && b.kind() == Val::Kind::Boolean;
  bool colors = a.kind() == Val::Kind::Color && b.kind() == Val::Kind::Color;
  if (booleans || colors || (a.IsObject() && b.IsObject())) {
    if (op != Op::Equal && op != Op::NotEqual) OperandError(rt, text, a, b, at);
    bool same = booleans ? a.boolean() == b.boolean() : colors ? a.rgb() == b.rgb() : a.SameObject(b);
    return op == Op::Equal ? same : !same;
  }
  OperandError(rt, text, a, b, at);
}

Val ApplyUnary(Runtime& rt, const Expr& e, const Val& v) {
  if (v.kind() == Val::Kind::Int64) {
    uint64_t x = static_cast<uint64_t>(v.whole());
    return Val::Int64(static_cast<int64_t>(e.op == Op::Negate ? 0 - x : ~x));
  }
  if (e.op == Op::Negate) {
    if (v.kind() == Val::Kind::Integer) return Val::Integer(Wrap(-static_cast<int64_t>(v.integer())));
    if (v.kind() == Val::Kind::Double) return Val::Double(-v.real());
    Fail(e.at, "cannot negate " + WithArticle(TypeNameOf(rt.host(), v)));
  }
  if (v.kind() == Val::Kind::Boolean) return Val::Boolean(!v.boolean());
  if (v.kind() == Val::Kind::Integer) return Val::Integer(~v.integer());
  Fail(e.at, "Not takes a Boolean or an Integer, not " + WithArticle(TypeNameOf(rt.host(), v)));
}

Val AddText(Runtime& rt, const Expr& e, Val a, const Val& b) {
  std::string* text = a.UniqueText();
  if (!text) return Concatenate(rt, a.text(), b.text(), e.at);
  if (text->size() + b.text().size() > kMaxBytes)
    Raise(rt, e.at, "OutOfMemoryException", "the string would be longer than " + std::to_string(kMaxBytes) + " bytes");
  text->append(b.text());
  return a;
}

Val ApplyBinary(Runtime& rt, const Expr& e, const Val& a, const Val& b) {
  if (a.kind() == Val::Kind::Integer && b.kind() == Val::Kind::Integer) {
    int64_t x = a.integer(), y = b.integer();
    switch (e.op) {
      case Op::Add: return Val::Integer(Wrap(x + y));
      case Op::Subtract: return Val::Integer(Wrap(x - y));
      case Op::Multiply: return Val::Integer(Wrap(x * y));
      case Op::Mod:
        if (y == 0) Fail(e.at, "Mod by zero");
        return Val::Integer(Wrap(x % y));
      case Op::IntegerDivide:
        if (y == 0) Fail(e.at, "division by zero");
        return Val::Integer(Wrap(x / y));
      case Op::And: return Val::Integer(static_cast<int32_t>(x & y));
      case Op::Or: return Val::Integer(static_cast<int32_t>(x | y));
      default: break;
    }
  }
  if (a.IsWhole() && b.IsWhole()) {  // an Int64 among them: 64-bit, wrapping
    int64_t x = a.whole(), y = b.whole();
    uint64_t ux = static_cast<uint64_t>(x), uy = static_cast<uint64_t>(y);
    switch (e.op) {
      case Op::Add: return Val::Int64(static_cast<int64_t>(ux + uy));
      case Op::Subtract: return Val::Int64(static_cast<int64_t>(ux - uy));
      case Op::Multiply: return Val::Int64(static_cast<int64_t>(ux * uy));
      case Op::Mod:
        if (y == 0) Fail(e.at, "Mod by zero");
        return Val::Int64(y == -1 ? 0 : x % y);
      case Op::IntegerDivide:
        if (y == 0) Fail(e.at, "division by zero");
        return Val::Int64(y == -1 ? static_cast<int64_t>(0 - ux) : x / y);
      case Op::And: return Val::Int64(static_cast<int64_t>(ux & uy));
      case Op::Or: return Val::Int64(static_cast<int64_t>(ux | uy));
      default: break;
    }
  }
  switch (e.op) {
    case Op::Concat: {
      std::string x, y;
      if (!TextOf(a, &x) || !TextOf(b, &y)) OperandError(rt, e.name, a, b, e.at);
      return Concatenate(rt, x, y, e.at);
    }
    case Op::Add:
      if (a.kind() == Val::Kind::String && b.kind() == Val::Kind::String) return Concatenate(rt, a.text(), b.text(), e.at);
      [[fallthrough]];
    case Op::Subtract:
    case Op::Multiply:
    case Op::Divide:
    case Op::IntegerDivide:
    case Op::Mod:
    case Op::Power: {
      if (!a.IsNumber() || !b.IsNumber()) OperandError(rt, e.name, a, b, e.at);
      double x = a.number(), y = b.number();
      switch (e.op) {
        case Op::Add: return Val::Double(x + y);
        case Op::Subtract: return Val::Double(x - y);
        case Op::Multiply: return Val::Double(x * y);
        case Op::Divide: return Val::Double(x / y);
        case Op::Power: return Val::Double(std::pow(x, y));
        case Op::IntegerDivide: {
          if (std::trunc(y) == 0) Fail(e.at, "division by zero");
          double q = std::trunc(std::trunc(x) / std::trunc(y));
          if (!(q >= -2147483648.0 && q < 2147483648.0)) Fail(e.at, NumberText(q) + " is out of the Integer range");
          return Val::Integer(static_cast<int32_t>(q));
        }
        default:
          if (y == 0) Fail(e.at, "Mod by zero");
          return Val::Double(std::fmod(x, y));
      }
    }
    case Op::Is:
      if (!a.IsObject() || !b.IsObject()) OperandError(rt, e.name, a, b, e.at);
      return Val::Boolean(a.SameObject(b));
    case Op::And:
    case Op::Or: OperandError(rt, e.name, a, b, e.at);
    default: return Val::Boolean(Compare(rt, e.op, e.name, a, b, e.at));
  }
}

}  // namespace basic
