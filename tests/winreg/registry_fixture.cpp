/*
 * Each test gets its own key under HKEY_CURRENT_USER, named after its suite and test, and the key
 * is deleted both before the test and afterwards. SetUp clears any leftover tree and recreates the
 * empty key, and only then takes the handle baseline, so the fixture's own Win32 handles are
 * already closed when counting starts. The helpers open a handle and close it within every call.
 * Tests can therefore set and inspect values directly while the plug-in's objects work on the same
 * key.
 */
#include "registry_fixture.h"

#include <vector>

namespace winregtest {

void RegistryTest::SetUp() {
  PluginTest::SetUp();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  scratchPath_ = std::string("Software\\rbtest_winreg\\") + info->test_suite_name() + "." + info->name();
  // Test names can contain '/', and each one is turned into '_' so the path stays a single key
  // name per test.
  for (char& c : scratchPath_) {
    if (c == '/') c = '_';
  }
  // A tree left by an earlier, interrupted run is removed first, so every test starts from an
  // empty key.
  rbtest::DeleteRegistryTree(HKEY_CURRENT_USER, scratchPath_);
  MakeSubkey(nullptr);
  handles_.Start();
}

void RegistryTest::TearDown() {
  // This check runs before the tree is deleted, so it counts only handles that the test's objects
  // left open.
  handles_.Expect("after the objects were released");
  rbtest::DeleteRegistryTree(HKEY_CURRENT_USER, scratchPath_);
  PluginTest::TearDown();
}

std::string RegistryTest::FullPath(const std::string& below) const {
  return "HKEY_CURRENT_USER\\" + scratchPath_ + (below.empty() ? "" : "\\" + below);
}

Value RegistryTest::Module() { return Value::AdoptObject(host.NewInstance("RegistryZPX")); }

Value RegistryTest::ScratchKey() {
  // The key is opened through the plug-in's own RegistryZPX.Key with the root-prefixed path. A nil
  // answer is reported as a failure, but it is still returned to the caller.
  Value key = host.Call(Module().object(), "Key", {Str(FullPath())});
  EXPECT_FALSE(key.IsNil()) << "Key(" << FullPath() << ")";
  return key;
}

static std::string Below(const std::string& path, const char* subkey) {
  // A null subkey means the scratch key itself.
  return subkey ? path + "\\" + subkey : path;
}

void RegistryTest::Put(const char* name, DWORD type, std::string_view bytes, const char* subkey) {
  HKEY key;
  // The key is created if it is missing, so Put also works on a subkey that was never made.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, Below(scratchPath_, subkey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

Stored RegistryTest::Get(const char* name, const char* subkey) {
  Stored s;
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, Below(scratchPath_, subkey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return s;
  // A value longer than 4096 bytes makes RegQueryValueExA fail with ERROR_MORE_DATA, and the value
  // then reads as not existing.
  std::vector<char> buffer(4096, '\x55');
  DWORD size = static_cast<DWORD>(buffer.size());
  if (RegQueryValueExA(key, name, nullptr, &s.type, reinterpret_cast<BYTE*>(buffer.data()), &size) ==
      ERROR_SUCCESS) {
    s.exists = true;
    // size now holds the stored byte count, which includes any terminating nulls the value was
    // written with.
    s.bytes.assign(buffer.data(), size);
  }
  RegCloseKey(key);
  return s;
}

void RegistryTest::MakeSubkey(const char* subkey) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, Below(scratchPath_, subkey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

bool RegistryTest::SubkeyExists(const char* subkey) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, Below(scratchPath_, subkey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

}  // namespace winregtest
