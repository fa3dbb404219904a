#include "builtins.h"
#include "runtime.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "format.h"
#include "script_exception.h"
#include "math_functions.h"
#include "string_functions.h"
#include "system.h"

namespace basic {

using rbhost::ObjectKind;
using rbhost::SameName;

namespace {

// Val: the number at the start of the text, 0 when there is none.
double ParseVal(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i + 1 < text.size() && text[i] == '&' && (text[i + 1] == 'h' || text[i + 1] == 'H')) {
    uint32_t v = 0;
    for (size_t j = i + 2; j < text.size() && j < i + 10 && std::isxdigit(static_cast<unsigned char>(text[j])); ++j) {
      int c = std::tolower(static_cast<unsigned char>(text[j]));
      v = v * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return static_cast<int32_t>(v);
  }
  size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t e = i + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    if (e < text.size() && std::isdigit(static_cast<unsigned char>(text[e]))) {
      i = e;
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    }
  }
  return std::strtod(text.substr(start, i - start).c_str(), nullptr);
}


enum Function {
  kGetFolderItem, kNewMemoryBlock, kStr, kLen, kVal, kLeft, kMid, kRight, kInStr, kUppercase, kLowercase, kTrim,
  kLTrim, kRTrim, kReplace, kReplaceAll, kSplit, kJoin, kChr, kAsc, kHex, kCStr, kCountFields, kNthField,
  kEndOfLine, kUbound, kAbs,
  kSqrt, kFloor, kCeil, kRound, kPow, kMin, kMax, kSin, kCos, kTan, kAtan2, kLog, kExp, kRnd, kCDbl, kCLong,
  kStrComp, kInStrB, kMidB, kLeftB, kRightB, kLenB, kMicroseconds, kTicks, kFormat, kRGB,
};

const char* const kFunctionNames[] = {
    "GetFolderItem", "NewMemoryBlock", "Str", "Len", "Val", "Left", "Mid", "Right", "InStr", "Uppercase",
    "Lowercase", "Trim", "LTrim", "RTrim", "Replace", "ReplaceAll", "Split", "Join", "Chr", "Asc", "Hex", "CStr",
    "CountFields", "NthField", "EndOfLine", "Ubound", "Abs",
    "Sqrt", "Floor", "Ceil", "Round", "Pow", "Min", "Max", "Sin", "Cos", "Tan", "Atan2", "Log", "Exp", "Rnd", "CDbl",
    "CLong", "StrComp", "InStrB", "MidB", "LeftB", "RightB", "LenB", "Microseconds", "Ticks", "Format", "RGB"};

using K = Val::Kind;
// In kFunctionNames' order.
const BuiltinSignature kSignatures[] = {
    {"s", K::Object, false, "FolderItem"}, {"n", K::Object, false, "MemoryBlock"}, {"b", K::String},
    {"s", K::Integer}, {"s", K::Double}, {"sn", K::String}, {"snn|sn", K::String}, {"sn", K::String},
    {"ss|nss", K::Integer}, {"s", K::String}, {"s", K::String}, {"s", K::String}, {"s", K::String},
    {"s", K::String}, {"sss", K::String}, {"sss", K::String}, {"ss|s", K::String, true}, {"Ss|S", K::String},
    {"n", K::String}, {"s", K::Integer}, {"n", K::String}, {"t", K::String}, {"ss", K::Integer},
    {"ssn", K::String}, {"", K::String}, {"a|an", K::Integer}, {"n", K::None},
    {"d", K::Double}, {"d", K::Double}, {"d", K::Double}, {"d", K::Double}, {"dd", K::Double},
    {"dd|ddd|dddd|ddddd|dddddd", K::Double}, {"dd|ddd|dddd|ddddd|dddddd", K::Double}, {"d", K::Double},
    {"d", K::Double}, {"d", K::Double}, {"dd", K::Double}, {"d", K::Double}, {"d", K::Double}, {"", K::Double},
    {"s", K::Double}, {"s", K::Integer}, {"ssn|ss", K::Integer}, {"ss|nss", K::Integer}, {"snn|sn", K::String},
    {"sn", K::String}, {"sn", K::String}, {"s", K::Integer}, {"", K::Double}, {"", K::Integer}, {"ds", K::String},
    {"nnn", K::Color},
};
static_assert(sizeof kSignatures / sizeof kSignatures[0] == sizeof kFunctionNames / sizeof kFunctionNames[0],
              "a signature for every built-in function");

const HostMemberSignature kHostMembers[] = {
    {ObjectKind::FolderItem, "AbsolutePath", "", Val::Kind::String},
    {ObjectKind::FolderItem, "Exists", "", Val::Kind::Boolean},
    {ObjectKind::FolderItem, "Name", "", Val::Kind::String},
    {ObjectKind::FolderItem, "Directory", "", Val::Kind::Boolean},
    {ObjectKind::FolderItem, "Delete", "", Val::Kind::None},
    {ObjectKind::MemoryBlock, "Size", "", Val::Kind::Integer},
    {ObjectKind::MemoryBlock, "StringValue", "nn", Val::Kind::String},
};

Val Text(std::string s) { return Val::String(std::move(s)); }

// The count argument of Left, Right and Mid: below 0 counts as 0.
size_t CountArgument(Runtime& rt, const std::string& name, const std::vector<Val>& args, size_t index,
                     Location at) {
  int32_t n = IntegerArgument(rt, name, args, index, at);
  return n < 0 ? 0 : static_cast<size_t>(n);
}

}  // namespace

void ExpectCount(const std::string& name, const std::vector<Val>& args, size_t least, size_t most, Location at) {
  if (args.size() >= least && args.size() <= most) return;
  std::string count = least == most ? std::to_string(least) : std::to_string(least) + " to " + std::to_string(most);
  Fail(at, name + " takes " + count + " argument" + (most == 1 ? "" : "s") + ", not " + std::to_string(args.size()));
}

static void ExpectType(Runtime& rt, const std::string& name, const std::vector<Val>& args, size_t index,
                       const char* wanted, bool ok, Location at) {
  if (ok) return;
  Fail(at, "argument " + std::to_string(index + 1) + " of " + name + " must be " + WithArticle(wanted) + ", not " +
               WithArticle(TypeNameOf(rt.host(), args[index])));
}

const std::string& StringArgument(Runtime& rt, const std::string& name, const std::vector<Val>& args,
                                  size_t index, Location at) {
  ExpectType(rt, name, args, index, "String", args[index].kind() == Val::Kind::String, at);
  return args[index].text();
}

int32_t IntegerArgument(Runtime& rt, const std::string& name, const std::vector<Val>& args, size_t index,
                        Location at) {
  ExpectType(rt, name, args, index, "Integer", args[index].IsNumber(), at);
  double d = args[index].number();
  if (!(d >= -2147483648.0 && d <= 2147483647.0))
    Fail(at, "argument " + std::to_string(index + 1) + " of " + name + " is out of the Integer range");
  return static_cast<int32_t>(d);
}

int FindBuiltinFunction(const std::string& name) {
  for (size_t i = 0; i < sizeof kFunctionNames / sizeof kFunctionNames[0]; ++i) {
    if (SameName(kFunctionNames[i], name)) return static_cast<int>(i);
  }
  return -1;
}

const char* BuiltinFunctionName(int function) { return kFunctionNames[function]; }
const BuiltinSignature& BuiltinSignatureOf(int function) { return kSignatures[function]; }

const HostMemberSignature* FindHostMember(ObjectKind kind, const std::string& name) {
  for (const auto& m : kHostMembers) {
    if (m.kind == kind && SameName(m.name, name)) return &m;
  }
  return nullptr;
}

Val NewMemoryBlockChecked(Runtime& rt, const Val& size, Location at) {
  if (!size.IsNumber()) Fail(at, "a MemoryBlock's size must be an Integer, not " + WithArticle(TypeNameOf(rt.host(), size)));
  double n = size.number();
  if (n < 0) Fail(at, "a MemoryBlock cannot have a negative size");
  if (n > static_cast<double>(kMaxBytes))
    Raise(rt, at, "OutOfMemoryException", "a MemoryBlock of " + NumberText(n) + " bytes is too large");
  return Val::Object(rt.host(), rt.host().NewMemoryBlock(static_cast<int32_t>(n)), false);
}

Val CallBuiltinFunction(Runtime& rt, int function, const std::vector<Val>& args, Location at) {
  // The names as strings made once, not at every call: the checks of the
  // arguments take one for their messages.
  static const std::vector<std::string> kNames(std::begin(kFunctionNames), std::end(kFunctionNames));
  const std::string& name = kNames[static_cast<size_t>(function)];
  auto count = [&](size_t least, size_t most) { ExpectCount(name, args, least, most, at); };
  auto text = [&](size_t i) -> const std::string& { return StringArgument(rt, name, args, i, at); };
  auto integer = [&](size_t i) { return IntegerArgument(rt, name, args, i, at); };
  switch (static_cast<Function>(function)) {
    case kGetFolderItem: count(1, 1); return Val::Object(rt.host(), rt.host().NewFolderItem(FullPath(text(0))), false);
    case kNewMemoryBlock: count(1, 1); return NewMemoryBlockChecked(rt, args[0], at);
    case kStr: {
      count(1, 1);
      std::string s;
      ExpectType(rt, name, args, 0, "number", args[0].kind() != Val::Kind::String && TextOf(args[0], &s), at);
      return Text(std::move(s));
    }
    case kCStr: {
      count(1, 1);
      std::string s;
      ExpectType(rt, name, args, 0, "number, String or Boolean", TextOf(args[0], &s), at);
      return Text(std::move(s));
    }
    case kLen: count(1, 1); return Val::Integer(static_cast<int32_t>(text(0).size()));
    case kVal: count(1, 1); return Val::Double(ParseVal(text(0)));
    case kLeft: {
      count(2, 2);
      const std::string& s = text(0);
      return Text(s.substr(0, CountArgument(rt, name, args, 1, at)));
    }
    case kRight: {
      count(2, 2);
      const std::string& s = text(0);
      size_t n = CountArgument(rt, name, args, 1, at);
      return Text(n >= s.size() ? s : s.substr(s.size() - n));
    }
    case kMid: {
      count(2, 3);
      const std::string& s = text(0);
      int32_t start = integer(1);
      if (start < 1) start = 1;
      if (static_cast<size_t>(start) > s.size()) return Val::EmptyString();
      size_t n = args.size() == 3 ? CountArgument(rt, name, args, 2, at) : std::string::npos;
      return Text(s.substr(static_cast<size_t>(start) - 1, n));
    }
    case kInStr: {
      count(2, 3);
      size_t first = args.size() == 3 ? 1 : 0;
      int32_t start = first ? integer(0) : 1;
      if (start < 1) start = 1;
      return Val::Integer(static_cast<int32_t>(FindText(text(first), text(first + 1), static_cast<size_t>(start))));
    }
    case kUppercase: count(1, 1); return Text(CaseOf(text(0), true));
    case kLowercase: count(1, 1); return Text(CaseOf(text(0), false));
    case kTrim: count(1, 1); return Text(TrimText(text(0), true, true));
    case kLTrim: count(1, 1); return Text(TrimText(text(0), true, false));
    case kRTrim: count(1, 1); return Text(TrimText(text(0), false, true));
    case kReplace:
    case kReplaceAll: {
      count(3, 3);
      bool tooLong;
      std::string out = ReplaceText(text(0), text(1), text(2), function == kReplaceAll, kMaxBytes, &tooLong);
      if (tooLong) Raise(rt, at, "OutOfMemoryException", "the string would be longer than " + std::to_string(kMaxBytes) + " bytes");
      return Text(std::move(out));
    }
    case kSplit: {
      count(1, 2);
      std::vector<std::string> parts;
      if (!SplitText(text(0), args.size() == 2 ? text(1) : std::string(" "), kMaxElements, &parts))
        Raise(rt, at, "OutOfMemoryException", "Split would make more than " + std::to_string(kMaxElements) + " elements");
      auto* a = new ArrayRep(rt);
      Val result = Val::Array(a);
      a->element.kind = Val::Kind::String;
      a->items.reserve(parts.size());
      for (auto& p : parts) a->items.push_back(Val::String(std::move(p)));
      return result;
    }
    case kJoin: {
      count(1, 2);
      const ArrayRep* a = args[0].kind() == Val::Kind::Array ? args[0].array() : nullptr;
      ExpectType(rt, name, args, 0, "String()", a && !a->element.isArray && a->element.kind == Val::Kind::String, at);
      std::string delimiter = args.size() == 2 ? text(1) : std::string(" ");
      std::string out;
      for (size_t i = 0; i < a->items.size(); ++i) {
        size_t more = a->items[i].text().size() + (i ? delimiter.size() : 0);
        if (out.size() + more > kMaxBytes)
          Raise(rt, at, "OutOfMemoryException", "the string would be longer than " + std::to_string(kMaxBytes) + " bytes");
        if (i) out += delimiter;
        out += a->items[i].text();
      }
      return Text(std::move(out));
    }
    case kChr: {
      count(1, 1);
      int32_t code = integer(0);
      if (code < 0 || code > 255) Fail(at, "Chr takes a byte from 0 to 255, not " + std::to_string(code));
      return Text(std::string(1, static_cast<char>(code)));
    }
    case kAsc: {
      count(1, 1);
      const std::string& s = text(0);
      return Val::Integer(s.empty() ? 0 : static_cast<unsigned char>(s[0]));
    }
    case kHex: {
      count(1, 1);
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "%X", static_cast<unsigned>(integer(0)));
      return Text(buffer);
    }
    case kCountFields: {
      count(2, 2);
      const std::string& s = text(0);
      const std::string& separator = text(1);
      if (s.empty()) return Val::Integer(0);
      if (separator.empty()) return Val::Integer(1);
      int32_t fields = 1;
      for (size_t at1 = FindText(s, separator, 1); at1; at1 = FindText(s, separator, at1 + separator.size())) ++fields;
      return Val::Integer(fields);
    }
    case kNthField: {
      count(3, 3);
      const std::string& s = text(0);
      const std::string& separator = text(1);
      int32_t n = integer(2);
      if (n < 1 || s.empty()) return Val::EmptyString();
      if (separator.empty()) return n == 1 ? Text(s) : Val::EmptyString();
      size_t from = 1;
      for (int32_t i = 1; i < n; ++i) {
        size_t next = FindText(s, separator, from);
        if (!next) return Val::EmptyString();
        from = next + separator.size();
      }
      size_t end = FindText(s, separator, from);
      return Text(end ? s.substr(from - 1, end - from) : s.substr(from - 1));
    }
    case kEndOfLine: count(0, 0); return Text("\r\n");
    case kUbound: {
      count(1, 2);
      ExpectType(rt, name, args, 0, "array", args[0].kind() == Val::Kind::Array, at);
      const ArrayRep* a = args[0].array();
      int32_t dimension = args.size() == 2 ? integer(1) : 1;
      size_t dims = a->bounds.empty() ? 1 : a->bounds.size();
      if (dimension < 1 || static_cast<size_t>(dimension) > dims)
        Raise(rt, at, "OutOfBoundsException", "the array has no dimension " + std::to_string(dimension));
      if (a->bounds.empty()) return Val::Integer(static_cast<int32_t>(a->items.size()) - 1);
      return Val::Integer(a->bounds[static_cast<size_t>(dimension) - 1]);
    }
    case kAbs: {
      count(1, 1);
      ExpectType(rt, name, args, 0, "number", args[0].IsNumber(), at);
      if (args[0].kind() == Val::Kind::Integer && args[0].integer() != INT32_MIN)
        return Val::Integer(std::abs(args[0].integer()));
      return Val::Double(std::fabs(args[0].number()));
    }
    case kSqrt: return Val::Double(std::sqrt(args[0].number()));
    case kFloor: return Val::Double(std::floor(args[0].number()));
    case kCeil: return Val::Double(std::ceil(args[0].number()));
    case kRound: return Val::Double(std::round(args[0].number()));  // half away from zero
    case kPow: return Val::Double(std::pow(args[0].number(), args[1].number()));
    case kMin:
    case kMax: {
      double v = args[0].number();
      for (const auto& a : args) v = function == kMin ? std::fmin(v, a.number()) : std::fmax(v, a.number());
      return Val::Double(v);
    }
    case kSin: return Val::Double(std::sin(args[0].number()));
    case kCos: return Val::Double(std::cos(args[0].number()));
    case kTan: return Val::Double(std::tan(args[0].number()));
    case kAtan2: return Val::Double(std::atan2(args[0].number(), args[1].number()));
    case kLog: return Val::Double(std::log(args[0].number()));
    case kExp: return Val::Double(std::exp(args[0].number()));
    case kRnd: return Val::Double(NextRandom());
    case kCDbl: return Val::Double(ParseVal(text(0)));
    case kCLong: {
      double d = std::trunc(ParseVal(text(0)));
      if (!(d >= -2147483648.0 && d <= 2147483647.0)) Fail(at, NumberText(d) + " is out of the Integer range");
      return Val::Integer(static_cast<int32_t>(d));
    }
    case kStrComp: {
      int32_t mode = args.size() == 3 ? integer(2) : 0;
      int order = mode == 0 ? CompareBytes(text(0), text(1)) : CompareText(text(0), text(1));
      return Val::Integer(order < 0 ? -1 : order > 0 ? 1 : 0);
    }
    case kInStrB: {
      size_t first = args.size() == 3 ? 1 : 0;
      int32_t start = first ? integer(0) : 1;
      if (start < 1) start = 1;
      return Val::Integer(static_cast<int32_t>(FindBytes(text(first), text(first + 1), static_cast<size_t>(start))));
    }
    case kMidB: return CallBuiltinFunction(rt, kMid, args, at);
    case kLeftB: return CallBuiltinFunction(rt, kLeft, args, at);
    case kRightB: return CallBuiltinFunction(rt, kRight, args, at);
    case kLenB: return CallBuiltinFunction(rt, kLen, args, at);
    case kMicroseconds: return Val::Double(Microseconds());
    case kTicks: return Val::Integer(Ticks());
    case kFormat: return Text(FormatNumber(args[0].number(), text(1)));
    case kRGB: {
      uint32_t rgb = 0;
      for (size_t i = 0; i < 3; ++i) {
        int32_t part = integer(i);
        if (part < 0 || part > 255) Fail(at, "RGB takes parts from 0 to 255, not " + std::to_string(part));
        rgb = rgb << 8 | static_cast<uint32_t>(part);
      }
      return Val::Color(rgb);
    }
  }
  Fail(at, "unknown function " + name);
}

bool IsHostMember(ObjectKind kind, const std::string& name) { return FindHostMember(kind, name) != nullptr; }

Val CallHostMember(Runtime& rt, HostObject self, const std::string& name, const std::vector<Val>& args,
                   Location at) {
  if (rt.host().KindOf(self) == ObjectKind::MemoryBlock) {
    rbhost::BlockView bytes = rt.host().Block(self);
    if (SameName(name, "Size")) {
      ExpectCount("Size", args, 0, 0, at);
      return Val::Integer(static_cast<int32_t>(bytes.size));
    }
    ExpectCount("StringValue", args, 2, 2, at);
    int32_t offset = IntegerArgument(rt, "StringValue", args, 0, at);
    int32_t length = IntegerArgument(rt, "StringValue", args, 1, at);
    if (offset < 0 || length < 0 || static_cast<int64_t>(offset) + length > static_cast<int64_t>(bytes.size))
      Fail(at, "StringValue(" + std::to_string(offset) + ", " + std::to_string(length) + ") lies outside the " +
                   std::to_string(bytes.size) + " bytes of this MemoryBlock");
    return Val::String(std::string(reinterpret_cast<const char*>(bytes.data) + offset, static_cast<size_t>(length)));
  }
  std::string path = rt.host().PathOf(self);
  if (SameName(name, "Delete")) {
    ExpectCount("Delete", args, 0, 0, at);
    DeletePath(path);
    return Val();
  }
  ExpectCount(name, args, 0, 0, at);
  if (SameName(name, "AbsolutePath")) return Val::String(path);
  if (SameName(name, "Exists")) return Val::Boolean(StateOf(path).exists);
  if (SameName(name, "Directory")) return Val::Boolean(StateOf(path).folder);
  size_t slash = path.find_last_of("\\/");
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  return Val::String(last);
}

}  // namespace basic
