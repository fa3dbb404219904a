#include "arrays.h"
#include "runtime.h"

#include "builtins.h"
#include "operators.h"
#include "script_exception.h"
#include "values.h"

namespace basic {

using rbhost::SameName;

namespace {

[[noreturn]] void OutOfBounds(const ArrayRep* a, int64_t index, Location at) {
  Raise(a->runtime, at, "OutOfBoundsException", "index " + std::to_string(index) + " is outside the array (Ubound " +
                                        std::to_string(static_cast<int64_t>(a->items.size()) - 1) + ")");
}

[[noreturn]] void TooManyElements(Runtime& rt, Location at) {
  Raise(rt, at, "OutOfMemoryException", "an array holds at most " + std::to_string(kMaxElements) + " elements");
}

void CheckRoom(const ArrayRep* a, Location at) {
  if (a->items.size() >= kMaxElements) TooManyElements(a->runtime, at);
}

}  // namespace

Val NewArray(Runtime& rt, const Type& element, const std::vector<Val>& bounds, Location at) {
  auto* a = new ArrayRep(rt);
  Val array = Val::Array(a);
  a->element = element;
  if (!bounds.empty()) Resize(rt, a, bounds, at);
  return array;
}

namespace {

int32_t Bound(Runtime& rt, const Val& bound, int32_t least, Location at) {
  Type integer;
  integer.kind = Val::Kind::Integer;
  Val whole = bound.kind() == Val::Kind::Double ? Convert(rt, bound, integer, "a bound", at) : bound;
  if (whole.kind() != Val::Kind::Integer)
    Fail(at, "an array's bound must be an Integer, not " + WithArticle(TypeNameOf(rt.host(), bound)));
  int32_t ubound = whole.integer();
  if (ubound < least)
    Fail(at, "an array's bound is from " + std::to_string(least) + " to " + std::to_string(kMaxElements - 1) +
                 ", not " + std::to_string(ubound));
  if (ubound >= static_cast<int32_t>(kMaxElements))
    Raise(rt, at, "OutOfMemoryException", "an array's bound is from " + std::to_string(least) + " to " +
                                          std::to_string(kMaxElements - 1) + ", not " + std::to_string(ubound));
  return ubound;
}

int64_t Index(Runtime& rt, const Val& index, Location at) {
  if (index.kind() == Val::Kind::Integer) return index.integer();
  if (!index.IsNumber()) Fail(at, "an array index must be an Integer, not " + WithArticle(TypeNameOf(rt.host(), index)));
  double d = index.number();
  return d >= 0 && d < 2147483648.0 ? static_cast<int64_t>(d) : -1;
}

}  // namespace

void Resize(Runtime& rt, ArrayRep* a, const std::vector<Val>& bounds, Location at) {
  if (bounds.size() == 1) {
    a->items.resize(static_cast<size_t>(Bound(rt, bounds[0], -1, at) + 1), DefaultOf(rt, a->element));
    return;
  }
  std::vector<int32_t> ubounds;
  uint64_t count = 1;
  for (const Val& b : bounds) {
    ubounds.push_back(Bound(rt, b, 0, at));
    count *= static_cast<uint64_t>(ubounds.back()) + 1;
    if (count > kMaxElements) TooManyElements(rt, at);
  }
  a->bounds = std::move(ubounds);
  a->items.assign(static_cast<size_t>(count), DefaultOf(rt, a->element));
}

size_t ElementIndex(Runtime& rt, const ArrayRep* a, const std::vector<Val>& indexes, Location at) {
  if (a->bounds.empty()) {
    int64_t i = Index(rt, indexes[0], at);
    if (i < 0 || static_cast<uint64_t>(i) >= a->items.size()) OutOfBounds(a, i, at);
    return static_cast<size_t>(i);
  }
  size_t flat = 0;
  for (size_t d = 0; d < a->bounds.size(); ++d) {
    int64_t i = Index(rt, indexes[d], at);
    if (i < 0 || i > a->bounds[d])
      Raise(a->runtime, at, "OutOfBoundsException", "index " + std::to_string(i) + " of dimension " + std::to_string(d + 1) +
                                            " is outside the array (Ubound " + std::to_string(a->bounds[d]) + ")");
    flat = flat * (static_cast<size_t>(a->bounds[d]) + 1) + static_cast<size_t>(i);
  }
  return flat;
}

namespace {

// An argument that is a place in the array, from 0 to `size`.
size_t Position(Runtime& rt, ArrayRep* a, const std::string& name, std::vector<Val>& args, size_t i, size_t size,
                Location at) {
  int32_t p = IntegerArgument(rt, name, args, i, at);
  if (p < 0 || static_cast<size_t>(p) > size) OutOfBounds(a, p, at);
  return static_cast<size_t>(p);
}

void NoResult(const std::string& name, bool wantResult, Location at) {
  if (wantResult) Fail(at, name + " does not return a value");
}

Val Ubound(Runtime&, ArrayRep* a, const std::string& name, std::vector<Val>& args, bool, Location at) {
  ExpectCount(name, args, 0, 0, at);
  return Val::Integer(static_cast<int32_t>(a->items.size()) - 1);
}

Val IndexOf(Runtime& rt, ArrayRep* a, const std::string& name, std::vector<Val>& args, bool, Location at) {
  ExpectCount(name, args, 1, 2, at);
  size_t from = args.size() == 2 ? Position(rt, a, name, args, 1, a->items.size(), at) : 0;
  static const std::string kEqual = "=";
  const Val& wanted = args[0];
  for (size_t i = from; i < a->items.size(); ++i) {
    const Val& item = a->items[i];
    if (item.kind() == Val::Kind::Integer && wanted.kind() == Val::Kind::Integer) {  // most searches, inline
      if (item.integer() == wanted.integer()) return Val::Integer(static_cast<int32_t>(i));
      continue;
    }
    bool comparable = item.kind() == wanted.kind() || (item.IsNumber() && wanted.IsNumber()) ||
                      (item.IsObject() && wanted.IsObject());
    if (comparable && Compare(rt, Op::Equal, kEqual, item, wanted, at)) return Val::Integer(static_cast<int32_t>(i));
  }
  return Val::Integer(-1);
}

Val Append(Runtime& rt, ArrayRep* a, const std::string& name, std::vector<Val>& args, bool wantResult, Location at) {
  NoResult(name, wantResult, at);
  ExpectCount(name, args, 1, 1, at);
  CheckRoom(a, at);
  Val v = Convert(rt, std::move(args[0]), a->element, "an element", at);
  a->items.push_back(std::move(v));
  return Val();
}

Val Insert(Runtime& rt, ArrayRep* a, const std::string& name, std::vector<Val>& args, bool wantResult, Location at) {
  NoResult(name, wantResult, at);
  ExpectCount(name, args, 2, 2, at);
  size_t p = Position(rt, a, name, args, 0, a->items.size(), at);
  CheckRoom(a, at);
  Val v = Convert(rt, std::move(args[1]), a->element, "an element", at);
  a->items.insert(a->items.begin() + static_cast<ptrdiff_t>(p), std::move(v));
  return Val();
}

Val Remove(Runtime& rt, ArrayRep* a, const std::string& name, std::vector<Val>& args, bool wantResult, Location at) {
  NoResult(name, wantResult, at);
  ExpectCount(name, args, 1, 1, at);
  size_t p = Position(rt, a, name, args, 0, a->items.size(), at);
  if (p == a->items.size()) OutOfBounds(a, static_cast<int64_t>(p), at);
  a->items.erase(a->items.begin() + static_cast<ptrdiff_t>(p));
  return Val();
}

// Remove's place is held to a built-in's Integer, which a Variant passes;
// IndexOf's and Insert's refuse a Variant.
const ArrayMember kArrayMembers[] = {
    // name, forms, typed, position, element, result, anyDimensions, call
    {"Ubound", "", true, -1, -1, true, true, Ubound},
    {"IndexOf", "t|tn", false, 1, -1, true, false, IndexOf},
    {"Append", "t", false, -1, 0, false, false, Append},
    {"Insert", "nt", false, 0, 1, false, false, Insert},
    {"Remove", "n", true, -1, -1, false, false, Remove},
};

}  // namespace

int FindArrayMember(const std::string& name) {
  for (size_t i = 0; i < sizeof kArrayMembers / sizeof kArrayMembers[0]; ++i) {
    if (SameName(kArrayMembers[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

const ArrayMember& ArrayMemberAt(int index) { return kArrayMembers[index]; }

}  // namespace basic
