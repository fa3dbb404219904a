#include "builtins.h"

#include <windows.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace basic {

using rbhost::ObjectKind;
using rbhost::SameName;

namespace {

void ExpectCount(const std::string& name, const std::vector<Value>& args, size_t count, Location at) {
  if (args.size() == count) return;
  Fail(at, name + " takes " + std::to_string(count) + " argument" + (count == 1 ? "" : "s") + ", not " +
               std::to_string(args.size()));
}

void ExpectType(rbhost::Host& host, const std::string& name, const std::vector<Value>& args, size_t index,
                const char* wanted, bool ok, Location at) {
  if (ok) return;
  Fail(at, "argument " + std::to_string(index + 1) + " of " + name + " must be " + WithArticle(wanted) + ", not " +
               WithArticle(TypeNameOf(host, args[index])));
}

int32_t IntegerArgument(rbhost::Host& host, const std::string& name, const std::vector<Value>& args, size_t index,
                        Location at) {
  ExpectType(host, name, args, index, "Integer", IsNumber(args[index]), at);
  double d = NumberOf(args[index]);
  if (!(d >= -2147483648.0 && d <= 2147483647.0)) Fail(at, "argument " + std::to_string(index + 1) + " of " + name + " is out of the Integer range");
  return static_cast<int32_t>(d);
}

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

std::string FullPath(const std::string& path) {
  char buffer[MAX_PATH * 2];
  DWORD n = GetFullPathNameA(path.empty() ? "." : path.c_str(), sizeof buffer, buffer, nullptr);
  if (n == 0 || n >= sizeof buffer) return path;
  return std::string(buffer, n);
}

}  // namespace

bool IsBuiltinFunction(const std::string& name) {
  for (const char* f : {"GetFolderItem", "NewMemoryBlock", "Str", "Len", "Val"}) {
    if (SameName(f, name)) return true;
  }
  return false;
}

Value NewMemoryBlockChecked(rbhost::Host& host, const Value& size, Location at) {
  if (!IsNumber(size)) Fail(at, "a MemoryBlock's size must be an Integer, not " + WithArticle(TypeNameOf(host, size)));
  double n = NumberOf(size);
  if (n < 0) Fail(at, "a MemoryBlock cannot have a negative size");
  if (n > static_cast<double>(kMaxBytes)) Fail(at, "a MemoryBlock of " + NumberText(n) + " bytes is too large");
  return Value::AdoptObject(host.NewMemoryBlock(static_cast<int32_t>(n)));
}

Value CallBuiltinFunction(rbhost::Host& host, const std::string& name, const std::vector<Value>& args, Location at) {
  if (SameName(name, "GetFolderItem")) {
    ExpectCount("GetFolderItem", args, 1, at);
    ExpectType(host, "GetFolderItem", args, 0, "String", args[0].type() == BasicType::String, at);
    return Value::AdoptObject(host.NewFolderItem(FullPath(host.Text(args[0]))));
  }
  if (SameName(name, "NewMemoryBlock")) {
    ExpectCount("NewMemoryBlock", args, 1, at);
    return NewMemoryBlockChecked(host, args[0], at);
  }
  if (SameName(name, "Str")) {
    ExpectCount("Str", args, 1, at);
    std::string text;
    ExpectType(host, "Str", args, 0, "number", args[0].type() != BasicType::String && TextOf(host, args[0], &text), at);
    return MakeString(host, text);
  }
  if (SameName(name, "Len")) {
    ExpectCount("Len", args, 1, at);
    ExpectType(host, "Len", args, 0, "String", args[0].type() == BasicType::String, at);
    return Value::Integer(static_cast<int32_t>(host.Text(args[0]).size()));
  }
  ExpectCount("Val", args, 1, at);
  ExpectType(host, "Val", args, 0, "String", args[0].type() == BasicType::String, at);
  return Value::Double(ParseVal(host.Text(args[0])));
}

bool IsHostMember(ObjectKind kind, const std::string& name) {
  static const struct {
    ObjectKind kind;
    const char* name;
  } kMembers[] = {
      {ObjectKind::FolderItem, "AbsolutePath"}, {ObjectKind::FolderItem, "Exists"},
      {ObjectKind::FolderItem, "Name"},         {ObjectKind::FolderItem, "Directory"},
      {ObjectKind::FolderItem, "Delete"},       {ObjectKind::MemoryBlock, "Size"},
      {ObjectKind::MemoryBlock, "StringValue"},
  };
  for (const auto& m : kMembers) {
    if (m.kind == kind && SameName(m.name, name)) return true;
  }
  return false;
}

Value CallHostMember(rbhost::Host& host, HostObject self, const std::string& name, const std::vector<Value>& args,
                     Location at) {
  if (host.KindOf(self) == ObjectKind::MemoryBlock) {
    rbhost::BlockView bytes = host.Block(self);
    if (SameName(name, "Size")) {
      ExpectCount("Size", args, 0, at);
      return Value::Integer(static_cast<int32_t>(bytes.size));
    }
    ExpectCount("StringValue", args, 2, at);
    int32_t offset = IntegerArgument(host, "StringValue", args, 0, at);
    int32_t length = IntegerArgument(host, "StringValue", args, 1, at);
    if (offset < 0 || length < 0 || static_cast<int64_t>(offset) + length > static_cast<int64_t>(bytes.size))
      Fail(at, "StringValue(" + std::to_string(offset) + ", " + std::to_string(length) + ") lies outside the " +
                   std::to_string(bytes.size) + " bytes of this MemoryBlock");
    return MakeString(host, std::string(reinterpret_cast<const char*>(bytes.data) + offset, static_cast<size_t>(length)));
  }
  std::string path = host.PathOf(self);
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (SameName(name, "Delete")) {
    ExpectCount("Delete", args, 0, at);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryA(path.c_str());
      } else {
        DeleteFileA(path.c_str());
      }
    }
    return Value();
  }
  ExpectCount(name, args, 0, at);
  if (SameName(name, "AbsolutePath")) return MakeString(host, path);
  if (SameName(name, "Exists")) return Value::Boolean(attributes != INVALID_FILE_ATTRIBUTES);
  if (SameName(name, "Directory"))
    return Value::Boolean(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
  size_t slash = path.find_last_of("\\/");
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  return MakeString(host, last);
}

}  // namespace basic
