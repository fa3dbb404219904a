// winreg_plugin's profile. Every key and value object the checks work on
// lies under a key of its own in HKEY_CURRENT_USER, and every file type they
// register lies under names of its own in the prefix's classes root; both are
// wiped at start and removed at the end. Objects made with `new` were never
// opened and must answer nil, 0 or false to everything.
#include <windows.h>

#include <memory>
#include <set>

#include "profiles.h"
#include "registry_tree.h"

namespace rbcheck::profiles {

namespace {

using rbhost::BasicType;
using rbhost::Value;

void SetRaw(HKEY key, const char* name, DWORD type, const std::string& bytes) {
  RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
}

struct Registry {
  Registry(rbhost::Host& h, Fixtures& f) : host(h), fx(f) {
    const std::string id = std::to_string(GetCurrentProcessId());
    keyPath = "Software\\RbCheck-" + id;
    fullPath = "HKEY_CURRENT_USER\\" + keyPath;
    extension = ".rbcheck-" + id;
    fileType = "RbCheck.Document" + id;
    Remove();
  }

  // The scratch key with a subkey and a value of every kind; made again
  // before each member, since the checks delete and overwrite.
  void Populate() {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      return;
    HKEY sub;
    if (RegCreateKeyExA(key, "sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr) == ERROR_SUCCESS)
      RegCloseKey(sub);
    SetRaw(key, nullptr, REG_SZ, std::string("default", 8));
    SetRaw(key, "sz", REG_SZ, std::string("text", 5));
    SetRaw(key, "expand", REG_EXPAND_SZ, std::string("%TEMP%", 7));
    SetRaw(key, "empty", REG_SZ, "");
    SetRaw(key, "dword", REG_DWORD, std::string("\x01\x02\x03\x04", 4));
    SetRaw(key, "big-endian", REG_DWORD_BIG_ENDIAN, std::string("\x04\x03\x02\x01", 4));
    SetRaw(key, "qword", REG_QWORD, std::string("\x01\x00\x00\x00\x00\x00\x20\x00", 8));
    SetRaw(key, "binary", REG_BINARY, std::string("a\0b", 3));
    SetRaw(key, "one", REG_BINARY, "x");
    SetRaw(key, "multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5));
    SetRaw(key, "descriptor", 9, "zz");
    SetRaw(key, "large", REG_BINARY, std::string(65536, 'L'));
    RegCloseKey(key);
  }

  void Remove() {
    rbtest::DeleteRegistryTree(HKEY_CURRENT_USER, keyPath);
    rbtest::DeleteRegistryTree(HKEY_CLASSES_ROOT, extension);
    rbtest::DeleteRegistryTree(HKEY_CLASSES_ROOT, fileType);
  }

  Value Str(const std::string& s) { return Value::AdoptString(host.NewString(s)); }

  Value Made(Value v) {
    if (v.object()) made.insert(v.object());
    return v;
  }

  // The scratch key, opened by path through the plug-in; nil when the
  // host under test lets the plug-in make no objects.
  Value ScratchKey() {
    if (!host.FindClass("RegistryZPX") || !host.FindClass("RegistryKeyZPX")) return Value();
    Value module = Value::AdoptObject(host.NewInstance("RegistryZPX"));
    Value key;
    std::string error;
    host.TryCall(module.object(), "Key", {Str(fullPath)}, &key, &error);
    return Made(key);
  }

  std::vector<Value> KeyReceivers() {
    std::vector<Value> out;
    Value key = ScratchKey();
    if (key.IsNil()) return out;
    out.push_back(key);
    Value sub;
    std::string error;
    host.TryCall(key.object(), "CreateKey", {Str("sub")}, &sub, &error);
    out.push_back(Made(sub));
    return out;
  }

  std::vector<Value> ValueReceivers() {
    std::vector<Value> out;
    if (!host.FindClass("RegistryValueZPX")) return out;
    Value key = ScratchKey();
    if (key.IsNil()) return out;
    std::string error;
    for (const char* name : {"sz", "expand", "empty", "dword", "big-endian", "qword", "binary", "one", "multi",
                             "descriptor", "large", "missing"}) {
      Value v;
      host.TryCall(key.object(), "ValueItem", {Str(name)}, &v, &error);
      out.push_back(Made(v));
    }
    Value byDefault, byIndex;
    host.TryCall(key.object(), "ValueItem", {Value::NilString()}, &byDefault, &error);
    host.TryCall(key.object(), "Value", {Value::Integer(0)}, &byIndex, &error);
    out.push_back(Made(byDefault));
    out.push_back(Made(byIndex));
    return out;
  }

  // Types registered under the scratch names, the other five properties
  // running through the hostile values (the first set normal).
  std::vector<Value> FileTypeReceivers() {
    std::vector<Value> out;
    std::vector<Value> strings = HostileStrings(host);
    for (size_t i = 0; i < strings.size(); ++i) {
      Value t = Value::AdoptObject(host.NewInstance("RegistryFileTypeZPX"));
      host.Set(t.object(), "Extension", Str(extension));
      host.Set(t.object(), "FileType", Str(fileType));
      host.Set(t.object(), "Description", i == 0 ? Str("A hostile document") : strings[i]);
      host.Set(t.object(), "OpenDescription", i == 0 ? Str("open") : strings[i]);
      host.Set(t.object(), "IconFile", fx.folderItems[i % fx.folderItems.size()]);
      host.Set(t.object(), "AppFile", fx.folderItems[(i + 3) % fx.folderItems.size()]);
      auto ids = HostileValues(BasicType::Integer);
      host.Set(t.object(), "IconID", ids[i % ids.size()]);
      out.push_back(t);
    }
    return out;
  }

  std::vector<Value> MciReceivers() {
    std::vector<Value> out;
    std::vector<Value> commands = HostileStrings(host);
    commands[0] = Str("sysinfo all quantity");
    for (const auto& c : commands) {
      Value m = Value::AdoptObject(host.NewInstance("WindowsMCIZPX"));
      host.Set(m.object(), "Command", c);
      out.push_back(m);
    }
    return out;
  }

  std::vector<Value> StatisticsReceivers() {
    Value stats;
    std::string error;
    host.TryCallGlobal("GetWindowsVMStatisticsZPX", {}, &stats, &error);
    return {Made(stats)};
  }

  rbhost::Host& host;
  Fixtures& fx;
  std::string keyPath, fullPath, extension, fileType;
  std::set<HostObject> made;  // objects the plug-in opened or made
};

bool NeedsValidity(const Member& m) {
  return rbhost::SameName(m.OwnerName(), "RegistryKeyZPX") || rbhost::SameName(m.OwnerName(), "RegistryValueZPX") ||
         rbhost::SameName(m.OwnerName(), "WindowsVMStatisticsZPX");
}

bool IsDirectGetter(const Member& m) { return m.kind == MemberKind::Getter && m.function == RB_DIRECT_FIELD; }

std::string Check(Registry& reg, const Member& m, const Value& self, const std::vector<Value>& args,
                  const Value& result, const Conditions& c) {
  rbhost::Host& host = reg.host;
  const BasicType type = m.declaration->result;
  const bool made = self.object() && reg.made.count(self.object()) != 0;
  if (m.OnInstance() && NeedsValidity(m) && !made && m.kind != MemberKind::Setter && !IsEmpty(result))
    return "an answer from an object the plug-in never opened";
  // What cannot be made without the host is nil.
  if (type == BasicType::Object && !result.IsNil()) {
    const std::string& rt = m.declaration->resultTypeName;
    if (host.FindClass(rt) && c.Lacks("PluginNewInstance")) return "an object although the host makes none";
    if (rbhost::SameName(rt, "memoryblock") && c.Lacks("newMemoryBlock"))
      return "a memory block although the host makes none";
  }
  if (type == BasicType::String && !result.IsNil() && !IsDirectGetter(m) && c.Lacks("REALBuildString"))
    return "a string although the host builds none";
  // Window entries on a window without a native handle, or from a host
  // that gives no handles.
  if (m.OnHostObject() && rbhost::SameName(m.OwnerName(), "window") && self.object() &&
      (!reg.host.WindowHandleOf(self.object()) || c.Lacks("REALGetWindowHandle")) && !IsEmpty(result))
    return "an answer from a window whose handle is unknown";
  // A block the plug-in could not write into is no answer.
  if (type == BasicType::Object && result.object() && c.Lacks("memoryBlockGetPtr") &&
      host.KindOf(result.object()) == rbhost::ObjectKind::MemoryBlock && host.Block(result.object()).size != 0)
    return "a memory block that was never filled";
  if (rbhost::SameName(m.OwnerName(), "RegistryZPX")) {
    const std::string path = args.empty() ? "" : TextOf(host, args[0]);
    if (!args.empty() && path.compare(0, 5, "HKEY_") != 0 && !result.IsNil()) return "an answer for a path without a root";
    if (m.Is("RegistryZPX", "getBinaryValue") && args.size() == 2 && args[1].IsNil() && !result.IsNil())
      return "a block for a nil value name";
  }
  // A value object keeps its key and its name: a host that cannot add those
  // references gets none.
  if ((m.Is("RegistryKeyZPX", "Value") || m.Is("RegistryKeyZPX", "ValueItem")) && !result.IsNil() &&
      (c.Lacks("REALLockObject") || (m.Is("RegistryKeyZPX", "ValueItem") && !args[0].IsNil() &&
                                      c.Lacks("REALLockString"))))
    return "a value object holding references the host never gave";
  if (m.Is("RegistryKeyZPX", "CreateKey") && args[0].IsNil() && !result.IsNil()) return "a key for a nil name";
  if (m.Is("RegistryKeyZPX", "Delete") && args[0].IsNil() && result.boolean()) return "deleted a nil name";
  if (rbhost::SameName(m.OwnerName(), "RegistryFileTypeZPX") && m.kind == MemberKind::Method) {
    const int32_t code = result.integer();
    if (code < 0 || code > 7) return "a status code that means nothing";
    Value ext, ft;
    std::string error;
    host.TryGet(self.object(), "Extension", &ext, &error);
    host.TryGet(self.object(), "FileType", &ft, &error);
    if ((ext.IsNil() || ft.IsNil()) && code != 5) return "not 5 without an extension and a type";
  }
  if (m.Is("WindowsMCIZPX", "Run")) {
    Value command, code, text;
    std::string error;
    host.TryGet(self.object(), "Command", &command, &error);
    host.TryGet(self.object(), "Errorcode", &code, &error);
    host.TryGet(self.object(), "Result", &text, &error);
    if (command.IsNil() && (code.integer() != 0 || !text.IsNil())) return "Run with no command left an answer";
  }
  return "";
}

}  // namespace

Profile WinregProfile(rbhost::Host& host, Fixtures& fx) {
  auto reg = std::make_shared<Registry>(host, fx);
  Profile s;
  s.receivers = [reg](const Member& m) -> std::vector<Value> {
    reg->made.clear();
    reg->Populate();
    if (rbhost::SameName(m.OwnerName(), "RegistryKeyZPX")) return reg->KeyReceivers();
    if (rbhost::SameName(m.OwnerName(), "RegistryValueZPX")) return reg->ValueReceivers();
    if (rbhost::SameName(m.OwnerName(), "RegistryFileTypeZPX")) return reg->FileTypeReceivers();
    if (rbhost::SameName(m.OwnerName(), "WindowsMCIZPX")) return reg->MciReceivers();
    if (rbhost::SameName(m.OwnerName(), "WindowsVMStatisticsZPX")) return reg->StatisticsReceivers();
    return {};
  };
  s.normalArguments = [reg](const Member& m) -> std::vector<Value> {
    if (rbhost::SameName(m.OwnerName(), "RegistryZPX") && !m.declaration->parameters.empty()) {
      std::vector<Value> args{reg->Str(reg->fullPath)};
      if (m.declaration->parameters.size() == 2) args.push_back(reg->Str("sz"));
      return args;
    }
    if (m.Is("RegistryKeyZPX", "CreateKey")) return {reg->Str("created")};
    if (m.Is("RegistryKeyZPX", "Delete")) return {reg->Str("created")};
    if (m.Is("RegistryKeyZPX", "ValueItem")) return {reg->Str("sz")};
    if (m.Is("RegistryValueZPX", "SetBinaryStr")) return {Value::Integer(REG_BINARY), reg->Str("bytes")};
    if (m.Is("RegistryValueZPX", "SetBinaryMem")) return {Value::Integer(REG_BINARY), reg->fx.memoryBlocks[2]};
    return {};
  };
  s.check = [reg](const Member& m, const Value& self, const std::vector<Value>& args, const Value& result,
                  const Conditions& c) { return Check(*reg, m, self, args, result, c); };
  s.cleanUp = [reg] {
    reg->made.clear();
    reg->Remove();
  };
  return s;
}

}  // namespace rbcheck::profiles
