// `rbhost describe --format json`: the whole description, problems included.
#include <cstdio>

#include "describe_format.h"

namespace rbtool {

namespace {

std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

const char* AccessorName(Accessor a) {
  switch (a) {
    case Accessor::None: return "none";
    case Accessor::Direct: return "direct";
    case Accessor::Function: return "function";
  }
  return "none";
}

std::string Method(const MethodInfo& m) {
  return "{\"declaration\": " + Quote(m.declaration) + ", \"assignable\": " + (m.assignable ? "true" : "false") + "}";
}

template <typename T, typename F>
std::string List(const std::vector<T>& items, F each, const char* indent) {
  if (items.empty()) return "[]";
  std::string out = "[\n";
  for (size_t i = 0; i < items.size(); ++i) out += indent + each(items[i]) + (i + 1 < items.size() ? ",\n" : "\n");
  return out + std::string(indent).substr(2) + "]";
}

std::string Class(const ClassInfo& c) {
  std::string out = "{\"kind\": " + Quote(c.extension ? "extension" : "class") + ", \"name\": " + Quote(c.name);
  if (!c.extension) {
    out += ", \"superclass\": " + (c.baseName.empty() ? std::string("null") : Quote(c.baseName));
    out += ", \"instanceSize\": " + std::to_string(c.instanceSize);
    out += std::string(", \"constructor\": ") + (c.constructor ? "true" : "false");
    out += std::string(", \"destructor\": ") + (c.destructor ? "true" : "false");
  }
  out += ",\n          \"properties\": " + List(c.properties, [](const PropertyInfo& p) {
    std::string s = "{\"name\": " + Quote(p.name) + ", \"type\": " + Quote(p.typeName) + ", \"access\": " +
                    Quote(PropertyAccess(p)) + ", \"getter\": " + Quote(AccessorName(p.getter)) +
                    ", \"setter\": " + Quote(AccessorName(p.setter));
    if (p.getter == Accessor::Direct || p.setter == Accessor::Direct) s += ", \"offset\": " + std::to_string(p.offset);
    return s + "}";
  }, "            ");
  out += ",\n          \"methods\": " + List(c.methods, Method, "            ");
  out += ",\n          \"events\": " + List(c.events, [](const std::string& e) { return Quote(e); }, "            ");
  return out + "}";
}

std::string Plugin(const PluginDescription& d) {
  std::string out = "{\n      \"file\": " + Quote(PluginFileName(d.file)) + ",\n      \"loaded\": " +
                    (d.loaded ? "true" : "false");
  if (!d.loaded) out += ",\n      \"error\": " + Quote(d.loadError);
  if (d.loaded) out += ",\n      \"interfaceVersion\": " + std::to_string(d.announcedVersion);
  out += ",\n      \"registrations\": " + List(d.entries, [](const Entry& e) {
    if (e.kind == Entry::Kind::GlobalMethod)
      return "{\"kind\": \"global method\", \"declaration\": " + Quote(e.method.declaration) +
             ", \"assignable\": " + (e.method.assignable ? "true" : "false") + "}";
    return Class(e.cls);
  }, "        ");
  out += ",\n      \"problems\": " + List(d.problems, [](const Problem& p) {
    return "{\"record\": " + Quote(p.record) + ", \"message\": " + Quote(p.message) + "}";
  }, "        ");
  return out + "\n    }";
}

}  // namespace

std::string FormatJson(const std::vector<PluginDescription>& plugins) {
  std::string out = "{\n  \"plugins\": ";
  out += List(plugins, Plugin, "    ");
  return out + "\n}\n";
}

}  // namespace rbtool
