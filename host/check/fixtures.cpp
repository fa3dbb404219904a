#include "fixtures.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>

#include "files.h"

namespace rbcheck {

using rbhost::BasicType;
using rbhost::Value;

namespace {
constexpr size_t kLongString = 64 * 1024;
// Random strings stay short enough for any command line a plug-in builds.
constexpr size_t kLongestRandomString = 300;
}  // namespace

Fixtures::Fixtures(rbhost::Host& h, const std::string& scratchName) : host(h), scratch(scratchName) {
  scratchPath = scratch.path();
  existingFile = scratch.File("data.txt");
  WriteFile(existingFile, "some text\r\n");
  WriteFile(scratch.File("with blank.txt"), "x");
  const std::string paths[] = {existingFile,
                               scratchPath,
                               scratch.File("missing.txt"),
                               scratch.File("with blank.txt"),
                               std::string(),
                               scratch.File(std::string(kLongString, 'A')),
                               scratch.File(std::string("a\0b", 3))};
  for (const auto& p : paths) folderItems.push_back(Value::AdoptObject(host.NewFolderItem(p)));
  for (int32_t size : {0, 1, 16, 65536}) memoryBlocks.push_back(Value::AdoptObject(host.NewMemoryBlock(size)));
  windows.push_back(Value::AdoptObject(host.NewWindow(true)));
  windows.push_back(Value::AdoptObject(host.NewWindow(false)));
}

bool HasObjectsOf(const std::string& hostClass) {
  using rbhost::ObjectKind;
  for (ObjectKind kind : {ObjectKind::System, ObjectKind::FolderItem, ObjectKind::Window, ObjectKind::MemoryBlock}) {
    if (rbhost::SameName(hostClass, rbhost::ExtendedClassName(kind))) return true;
  }
  return false;
}

bool IsEmpty(const Value& v) {
  switch (v.type()) {
    case BasicType::Integer: return v.integer() == 0;
    case BasicType::Boolean: return !v.boolean();
    case BasicType::Double: return v.real() == 0;
    case BasicType::String:
    case BasicType::Object: return v.IsNil();
    case BasicType::None: return true;
  }
  return false;
}

std::string TextOf(rbhost::Host& host, const Value& v) { return v.type() == BasicType::String ? host.Text(v.string()) : ""; }

std::vector<Value> HostileStrings(rbhost::Host& host) {
  const std::string texts[] = {"normal text",
                               std::string(),
                               std::string(kLongString, 'A'),
                               std::string("ab\0cd", 5),
                               std::string(1, '\0'),
                               "\xC3\xA4\xFF\xFE high bytes",
                               "%s%n%x%d"};
  std::vector<Value> out;
  out.push_back(Value::AdoptString(host.NewString(texts[0])));
  out.push_back(Value::NilString());
  for (size_t i = 1; i < sizeof texts / sizeof texts[0]; ++i) out.push_back(Value::AdoptString(host.NewString(texts[i])));
  return out;
}

std::vector<Value> HostileValues(BasicType type) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  switch (type) {
    case BasicType::Integer: {
      std::vector<Value> v;
      for (int32_t i : {1, 0, -1, INT_MIN, INT_MAX}) v.push_back(Value::Integer(i));
      return v;
    }
    case BasicType::Boolean: return {Value::Boolean(true), Value::Boolean(false)};
    case BasicType::Double: {
      std::vector<Value> v;
      for (double d : {1.5, 0.0, -1.0, nan, inf, -inf, 1e300, -2.9, 9007199254740993.0}) v.push_back(Value::Double(d));
      return v;
    }
    default: return {};
  }
}

std::vector<Value> Candidates(rbhost::Host& host, Fixtures& fx, const rbhost::Parameter& p) {
  switch (p.type) {
    case BasicType::String: return HostileStrings(host);
    case BasicType::Object: {
      std::vector<Value> v;
      if (rbhost::SameName(p.typeName, "folderitem")) {
        v = fx.folderItems;
      } else if (rbhost::SameName(p.typeName, "memoryblock")) {
        v = fx.memoryBlocks;
      } else if (rbhost::SameName(p.typeName, "window")) {
        v = fx.windows;
      } else if (host.FindClass(p.typeName)) {
        v.push_back(Value::AdoptObject(host.NewInstance(p.typeName)));
      }
      v.push_back(Value::NilObject());
      return v;
    }
    default: return HostileValues(p.type);
  }
}

Value RandomValue(rbhost::Host& host, Fixtures& fx, const rbhost::Parameter& p, std::mt19937& random) {
  switch (p.type) {
    case BasicType::Integer: {
      // Half small numbers, where meaning lies; half any bits.
      const uint32_t bits = random();
      return Value::Integer(bits & 1 ? static_cast<int32_t>(random() % 64) - 32 : static_cast<int32_t>(bits));
    }
    case BasicType::Boolean: return Value::Boolean(random() & 1);
    case BasicType::Double: {
      const uint64_t bits = (static_cast<uint64_t>(random()) << 32) | random();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return Value::Double(random() & 1 ? d : static_cast<double>(static_cast<int32_t>(random())) / 16.0);
    }
    case BasicType::String: {
      if (random() % 10 == 0) return Value::NilString();
      std::string text(random() % (kLongestRandomString + 1), '\0');
      for (char& c : text) c = static_cast<char>(random() % 4 ? 0x20 + random() % 95 : random() % 256);
      return Value::AdoptString(host.NewString(text));
    }
    case BasicType::Object: {
      std::vector<Value> v = Candidates(host, fx, p);
      return v[random() % v.size()];
    }
    case BasicType::None: break;
  }
  return Value();
}

namespace {

std::string DescribeObject(rbhost::Host& host, HostObject o) {
  switch (host.KindOf(o)) {
    case rbhost::ObjectKind::FolderItem: {
      std::string p = host.PathOf(o);
      return "folderitem(" + (p.size() > 40 ? p.substr(0, 40) + "..." : p) + ")";
    }
    case rbhost::ObjectKind::MemoryBlock: return "memoryblock(" + std::to_string(host.Block(o).size) + " bytes)";
    case rbhost::ObjectKind::Window: return host.WindowHandleOf(o) ? "window" : "window(no handle)";
    case rbhost::ObjectKind::System: return "system";
    case rbhost::ObjectKind::Instance: {
      const ClassRecord* c = host.ClassOf(o);
      return std::string("new ") + (c && c->name ? c->name : "?");
    }
  }
  return "object";
}

}  // namespace

std::string DescribeValue(rbhost::Host& host, const Value& v) {
  switch (v.type()) {
    case BasicType::Integer: return std::to_string(v.integer());
    case BasicType::Boolean: return v.boolean() ? "true" : "false";
    case BasicType::Double: {
      char text[40];
      std::snprintf(text, sizeof text, "%.17g", v.real());
      return text;
    }
    case BasicType::String: {
      if (!v.string()) return "nil";
      std::string t = host.Text(v.string());
      std::string shown;
      for (unsigned char c : t.substr(0, 24)) {
        if (c == '"') {
          shown += "\"\"";
        } else if (c < 0x20 || c >= 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\x%02X", c);
          shown += escape;
        } else {
          shown += static_cast<char>(c);
        }
      }
      if (t.size() > 24) shown += "...(" + std::to_string(t.size()) + " bytes)";
      return "\"" + shown + "\"";
    }
    case BasicType::Object: return v.object() ? DescribeObject(host, v.object()) : "nil";
    case BasicType::None: return "-";
  }
  return "?";
}

std::string DescribeArguments(rbhost::Host& host, const std::vector<Value>& args) {
  std::string text;
  for (size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + DescribeValue(host, args[i]);
  return text;
}

}  // namespace rbcheck
