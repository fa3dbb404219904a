// RegistryZPX: root keys, keys by path and value reads by path, against the
// real registry in the test's scratch key.
#include <windows.h>
#include <sddl.h>

#include <cstring>

#include "registry_fixture.h"

namespace winregtest {
namespace {

// Fixture over RegistryTest that calls the module's by-path value readers and turns each result
// into one comparable std::string.
class RegistryModule : public RegistryTest {
 protected:
  // Path and value name go in as string arguments. A null valueName goes in as a nil string:
  // getStringValue and getBinaryStringValue then read the default value, and getBinaryValue
  // answers nil.
  Value Read(const char* method, const std::string& path, const char* valueName) {
    return host.Call(Module().object(), method, {Str(path), valueName ? Str(valueName) : Value::NilString()});
  }
  // Nil becomes "<nil>" and a string result gives its text. Anything else is read as a memory
  // block, and the block's reported size bounds the copy, so embedded and trailing zero bytes
  // survive the comparison.
  std::string ReadText(const char* method, const std::string& path, const char* valueName) {
    Value v = Read(method, path, valueName);
    if (v.IsNil()) return "<nil>";
    if (v.type() == rbhost::BasicType::String) return host.Text(v);
    rbhost::BlockView bytes = host.Block(v.object());
    return std::string(reinterpret_cast<const char*>(bytes.data), bytes.size);
  }
};

// Each root method is called twice. The two calls must give different objects that wrap the same
// predefined handle and carry the expected Name.
TEST_F(RegistryModule, RootMethodsGiveNamedObjectsOnThePredefinedHandles) {
  struct Case {
    const char* method;
    HKEY handle;
    const char* name;
  } cases[] = {
      {"ClassesRoot", HKEY_CLASSES_ROOT, "ClassesRoot"}, {"CurrentConfig", HKEY_CURRENT_CONFIG, "CurrentConfig"},
      {"CurrentUser", HKEY_CURRENT_USER, "CurrentUser"}, {"LocalMachine", HKEY_LOCAL_MACHINE, "LocalMachine"},
      {"Users", HKEY_USERS, "Users"},
  };
  Value module = Module();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    Value first = host.Call(module.object(), c.method);
    Value second = host.Call(module.object(), c.method);
    ASSERT_FALSE(first.IsNil());
    EXPECT_NE(first.object(), second.object()) << "every call gives a new object";
    EXPECT_EQ(HandleOf(first), c.handle);
    EXPECT_EQ(NameOf(first), c.name);
    EXPECT_EQ(host.Encoding(host.Get(first.object(), "Name").string()), 0u);
  }
  // Releasing a root object must not close the predefined handle.
  host.Call(module.object(), "CurrentUser");
  // The object returned just above is dropped at once. If its release had closed
  // HKEY_CURRENT_USER, this open through the predefined handle would fail.
  HKEY scratch;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, ScratchPath().c_str(), 0, KEY_READ, &scratch), ERROR_SUCCESS);
  RegCloseKey(scratch);
  Value user = host.Call(module.object(), "CurrentUser");
  Value software = host.Call(user.object(), "CreateKey", {Str("Software")});
  EXPECT_FALSE(software.IsNil());
}

// Key matches a case-sensitive root at the start of the path, so even HKEY_CURRENT_USERxyz
// resolves. It then opens the rest level by level, skips an empty level between doubled
// backslashes, and takes the last level as Name. A lowercase root, a rootless path, a trailing
// backslash, a missing level, a truncated root and an empty path each give nil.
TEST_F(RegistryModule, KeyParsesRootsAndLevelsOfAPath) {
  MakeSubkey("sub\\deeper");
  const std::string scratch = ScratchPath();
  struct Case {
    std::string path;
    const char* name;   // null: Key gives nil
    HKEY handle;        // predefined handle expected, or null for an opened key
  } cases[] = {
      {"HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
      {"HKEY_PERFORMANCE_DATA", "HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA},
      {"HKEY_DYN_DATA", "HKEY_DYN_DATA", HKEY_DYN_DATA},
      {"HKEY_CURRENT_USER\\" + scratch + "\\sub", "sub", nullptr},
      {"HKEY_CURRENT_USER\\" + scratch + "\\sub\\\\deeper", "deeper", nullptr},
      {"HKEY_CURRENT_USERxyz\\" + scratch + "\\sub", "sub", nullptr},
      {"hkey_current_user\\" + scratch, nullptr, nullptr},
      {scratch, nullptr, nullptr},
      {"HKEY_CURRENT_USER\\" + scratch + "\\", nullptr, nullptr},
      {"HKEY_CURRENT_USER\\" + scratch + "\\missing", nullptr, nullptr},
      {"HKEY_CURR", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  Value module = Module();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Value key = host.Call(module.object(), "Key", {Str(c.path)});
    if (c.name == nullptr) {
      EXPECT_TRUE(key.IsNil());
      continue;
    }
    ASSERT_FALSE(key.IsNil());
    EXPECT_EQ(NameOf(key), c.name);
    if (c.handle != nullptr) {
      EXPECT_EQ(HandleOf(key), c.handle);
    } else {
      // Predefined root handles have bit 31 set, so a clear bit shows that Key opened this handle
      // itself.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(HandleOf(key)) & 0x80000000u, 0u) << "not a predefined handle";
      // Creating a subkey needs write rights, so success shows that Key opened the key with full
      // access.
      Value made = host.Call(key.object(), "CreateKey", {Str("writable")});
      EXPECT_FALSE(made.IsNil()) << "Key opens with full access";
    }
  }
  EXPECT_TRUE(host.Call(module.object(), "Key", {Value::NilString()}).IsNil());
  // Key accepts HKEY_PERFORMANCE_DATA by name, but none of the five root methods may resolve to
  // it.
  for (const char* method : {"ClassesRoot", "CurrentConfig", "CurrentUser", "LocalMachine", "Users"}) {
    EXPECT_NE(HandleOf(host.Call(module.object(), method)), HKEY_PERFORMANCE_DATA) << method;
  }
}

TEST_F(RegistryModule, ValueReadsByPathTakeTheBytesAsStored) {
  Put("text", REG_SZ, std::string("hello\0", 6), "sub");
  Put("bare", REG_SZ, "abc", "sub");
  Put("dword", REG_DWORD, std::string("\x2a\0\0\0", 4), "sub");
  Put("full dword", REG_DWORD, "\x04\x03\x02\x01", "sub");
  Put("", REG_SZ, std::string("default\0", 8), "sub");
  const std::string sub = FullPath("sub");
  // getStringValue drops the last byte only when it is zero, so 2a 00 00 00 loses just one zero.
  // getBinaryStringValue keeps every byte. getBinaryValue reads the default value only for an
  // empty name and answers nil for a null one.
  struct Case {
    const char* method;
    const char* value;
    std::string expected;
  } cases[] = {
      {"getStringValue", "text", "hello"},
      {"getStringValue", "bare", "abc"},
      {"getStringValue", "dword", std::string("\x2a\0\0", 3)},
      {"getStringValue", "full dword", "\x04\x03\x02\x01"},
      {"getStringValue", nullptr, "default"},
      {"getStringValue", "missing", "<nil>"},
      {"getBinaryStringValue", "text", std::string("hello\0", 6)},
      {"getBinaryStringValue", "bare", Get("bare", "sub").bytes},  // Wine adds a terminator
      {"getBinaryStringValue", nullptr, std::string("default\0", 8)},
      {"getBinaryStringValue", "missing", "<nil>"},
      {"getBinaryValue", "text", std::string("hello\0", 6)},
      {"getBinaryValue", "full dword", "\x04\x03\x02\x01"},
      {"getBinaryValue", "", std::string("default\0", 8)},
      {"getBinaryValue", nullptr, "<nil>"},
      {"getBinaryValue", "missing", "<nil>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + (c.value ? c.value : "<nil>"));
    EXPECT_EQ(ReadText(c.method, sub, c.value), c.expected);
  }
  EXPECT_EQ(host.Encoding(Read("getStringValue", sub, "text").string()), 0u);
  EXPECT_EQ(host.Encoding(Read("getBinaryStringValue", sub, "text").string()), 0xFFFFu);
  for (const char* method : {"getStringValue", "getBinaryStringValue", "getBinaryValue"}) {
    SCOPED_TRACE(method);
    // The key exists, yet the empty last level after the trailing backslash makes every reader
    // answer nil.
    EXPECT_EQ(ReadText(method, sub + "\\", "text"), "<nil>") << "a trailing backslash";
    EXPECT_EQ(ReadText(method, FullPath("missing"), "text"), "<nil>");
    EXPECT_EQ(ReadText(method, "nowhere\\sub", "text"), "<nil>");
  }
}

// There are 60 successful reads (20 rounds times 3 methods), so a key left open by each of them
// would add 60 handles to the process count.
TEST_F(RegistryModule, ValueReadsByPathCloseTheKeysTheyOpen) {
  Put("v", REG_SZ, std::string("x\0", 2), "a\\b");
  const int before = rbtest::ProcessHandleCount();
  for (int i = 0; i < 20; ++i) {
    for (const char* method : {"getStringValue", "getBinaryStringValue", "getBinaryValue"}) {
      EXPECT_FALSE(Read(method, FullPath("a\\b"), "v").IsNil()) << method;
      Read(method, FullPath("a\\missing"), "v");
    }
  }
  EXPECT_EQ(rbtest::ProcessHandleCount(), before);
}

// The scratch subkey "locked" made readable but not writable, as long as
// this lives; full access is given back at the end so it can be removed.
class ReadOnlyKey {
 public:
  // The SDDL sets a protected DACL, so inherited entries stop applying, and it grants Everyone
  // inheritable key-read rights. The destructor applies the same form with full key access.
  ReadOnlyKey(const std::string& path) : path_(path) { Apply("D:P(A;OICI;KR;;;WD)"); }
  ~ReadOnlyKey() { Apply("D:P(A;OICI;KA;;;WD)"); }
  bool applied = false;

 private:
  // Only WRITE_DAC is requested, which the key's owner keeps whatever the DACL says, so the
  // destructor can still reopen the key. A failed ASSERT returns from Apply early and leaves
  // applied unchanged.
  void Apply(const char* sddl) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &sd, nullptr));
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, WRITE_DAC, &key), ERROR_SUCCESS);
    applied = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd) == ERROR_SUCCESS;
    RegCloseKey(key);
    LocalFree(sd);
  }
  std::string path_;
};

TEST_F(RegistryModule, ValueReadsByPathNeedOnlyReadAccess) {
  Put("v", REG_SZ, std::string("readable\0", 9), "locked");
  ReadOnlyKey locked(ScratchPath() + "\\locked");
  ASSERT_TRUE(locked.applied);
  // If full access can still be opened, the read-only DACL proves nothing, so the test is skipped.
  HKEY probe;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, (ScratchPath() + "\\locked").c_str(), 0, KEY_ALL_ACCESS, &probe) ==
      ERROR_SUCCESS) {
    RegCloseKey(probe);
    GTEST_SKIP() << "this system grants full access despite the key's security";
  }
  const std::string path = FullPath("locked");
  EXPECT_EQ(ReadText("getStringValue", path, "v"), "readable");
  EXPECT_EQ(ReadText("getBinaryStringValue", path, "v"), std::string("readable\0", 9));
  EXPECT_EQ(ReadText("getBinaryValue", path, "v"), std::string("readable\0", 9));
  // Key asks for full access, so the locked key gives nil.
  EXPECT_TRUE(host.Call(Module().object(), "Key", {Str(path)}).IsNil()) << "Key keeps full access";
}

}  // namespace
}  // namespace winregtest
