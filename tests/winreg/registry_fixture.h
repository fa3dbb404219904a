// A loaded winreg_plugin and a scratch key of its own under
// HKEY_CURRENT_USER, wiped at start and removed at the end. Every test ends
// with the ledger balanced and the process holding as many handles as when
// it started.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "host_test.h"
#include "registry_key.h"

namespace winregtest {

using rbhost::Value;

// Type and bytes of a stored value, as Win32 reads them.
struct Stored {
  bool exists = false;
  DWORD type = 0xdeadbeef;
  std::string bytes;
};

class RegistryTest : public rbtest::PluginTest {
 protected:
  RegistryTest() : PluginTest("winreg_plugin.dll") {}
  void SetUp() override;
  void TearDown() override;

  // Scratch key path below HKEY_CURRENT_USER, and its full path.
  const std::string& ScratchPath() const { return scratchPath_; }
  std::string FullPath(const std::string& below = "") const;

  Value Str(std::string_view bytes) { return Value::AdoptString(host.NewString(bytes)); }
  static Value Int(int32_t v) { return Value::Integer(v); }

  // A RegistryZPX instance, and the scratch key as a key object (Key of its path).
  Value Module();
  Value ScratchKey();
  // A key object's name, and the handle it holds in its plug-in data.
  std::string NameOf(const Value& key) { return host.Text(host.Get(key.object(), "Name")); }
  HKEY HandleOf(const Value& key) {
    return static_cast<const winreg::KeyData*>(host.InstanceDataOf(key.object()))->handle;
  }

  // Straight Win32 access to the scratch key, for setting up and checking.
  void Put(const char* name, DWORD type, std::string_view bytes, const char* subkey = nullptr);
  Stored Get(const char* name, const char* subkey = nullptr);
  void MakeSubkey(const char* subkey);
  bool SubkeyExists(const char* subkey);

 private:
  std::string scratchPath_;
  rbtest::HandleBaseline handles_;
};

}  // namespace winregtest
