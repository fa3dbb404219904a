#include "arrays.h"

#include "builtins.h"
#include "operators.h"
#include "script_exception.h"
#include "values.h"

namespace basic {

using rbhost::SameName;

namespace {

[[noreturn]] void OutOfBounds(const ArrayRep* a, int64_t index, Location at) {
  Raise(at, "OutOfBoundsException", "index " + std::to_string(index) + " is outside the array (Ubound " +
                                        std::to_string(static_cast<int64_t>(a->items.size()) - 1) + ")");
}

void CheckRoom(const ArrayRep* a, Location at) {
  if (a->items.size() >= kMaxElements) Fail(at, "an array holds at most " + std::to_string(kMaxElements) + " elements");
}

}  // namespace

Val NewArray(rbhost::Host& host, const Type& element, const Val* bound, Location at) {
  auto* a = new ArrayRep;
  Val array = Val::Array(a);
  a->element = element;
  if (bound) Resize(host, a, *bound, at);
  return array;
}

void Resize(rbhost::Host& host, ArrayRep* a, const Val& bound, Location at) {
  Type integer;
  integer.kind = Val::Kind::Integer;
  Val whole = bound.kind() == Val::Kind::Double ? Convert(host, bound, integer, "a bound", at) : bound;
  if (whole.kind() != Val::Kind::Integer)
    Fail(at, "an array's bound must be an Integer, not " + WithArticle(TypeNameOf(host, bound)));
  int32_t ubound = whole.integer();
  if (ubound < -1 || ubound >= static_cast<int32_t>(kMaxElements))
    Fail(at, "an array's bound is from -1 to " + std::to_string(kMaxElements - 1) + ", not " + std::to_string(ubound));
  a->items.resize(static_cast<size_t>(ubound + 1), DefaultOf(a->element));
}

size_t ElementIndex(rbhost::Host& host, const ArrayRep* a, const Val& index, Location at) {
  int64_t i;
  if (index.kind() == Val::Kind::Integer) {
    i = index.integer();
  } else {
    if (!index.IsNumber()) Fail(at, "an array index must be an Integer, not " + WithArticle(TypeNameOf(host, index)));
    double d = index.number();
    i = d >= 0 && d < 2147483648.0 ? static_cast<int64_t>(d) : -1;
  }
  if (i < 0 || static_cast<uint64_t>(i) >= a->items.size()) OutOfBounds(a, i, at);
  return static_cast<size_t>(i);
}

Val CallArrayMember(rbhost::Host& host, ArrayRep* a, const std::string& name, std::vector<Val>& args, bool wantResult,
                    Location at) {
  auto position = [&](size_t i, size_t size) {
    int32_t p = IntegerArgument(host, name, args, i, at);
    if (p < 0 || static_cast<size_t>(p) > size) OutOfBounds(a, p, at);
    return static_cast<size_t>(p);
  };
  if (SameName(name, "Ubound")) {
    ExpectCount(name, args, 0, 0, at);
    return Val::Integer(static_cast<int32_t>(a->items.size()) - 1);
  }
  if (SameName(name, "IndexOf")) {
    ExpectCount(name, args, 1, 2, at);
    size_t from = args.size() == 2 ? position(1, a->items.size()) : 0;
    for (size_t i = from; i < a->items.size(); ++i) {
      const Val& item = a->items[i];
      bool comparable = item.kind() == args[0].kind() || (item.IsNumber() && args[0].IsNumber()) ||
                        (item.IsObject() && args[0].IsObject());
      if (comparable && Compare(host, Op::Equal, "=", item, args[0], at)) return Val::Integer(static_cast<int32_t>(i));
    }
    return Val::Integer(-1);
  }
  if (wantResult) Fail(at, name + " does not return a value");
  if (SameName(name, "Append")) {
    ExpectCount(name, args, 1, 1, at);
    CheckRoom(a, at);
    Val v = Convert(host, std::move(args[0]), a->element, "an element", at);
    a->items.push_back(std::move(v));
    return Val();
  }
  if (SameName(name, "Insert")) {
    ExpectCount(name, args, 2, 2, at);
    size_t p = position(0, a->items.size());
    CheckRoom(a, at);
    Val v = Convert(host, std::move(args[1]), a->element, "an element", at);
    a->items.insert(a->items.begin() + static_cast<ptrdiff_t>(p), std::move(v));
    return Val();
  }
  if (SameName(name, "Remove")) {
    ExpectCount(name, args, 1, 1, at);
    size_t p = position(0, a->items.size());
    if (p == a->items.size()) OutOfBounds(a, static_cast<int64_t>(p), at);
    a->items.erase(a->items.begin() + static_cast<ptrdiff_t>(p));
    return Val();
  }
  Fail(at, "an array has no member " + name + " (it has Append, Insert, Remove, IndexOf and Ubound)");
}

}  // namespace basic
