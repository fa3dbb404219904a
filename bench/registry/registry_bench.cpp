// Enumerating 10,000 subkeys through ItemCount/Item and reading 10,000
// values through Value(i) and asString, each beside the same loop written
// directly against Win32. The plug-in's functions are called through their
// records, as compiled BASIC code calls them. Afterwards the process must
// hold as many handles as before.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench.h"
#include "host.h"
#include "process_resources.h"
#include "registry_tree.h"

namespace {

// Sets the fixture's size, the ItemCount every check expects, the calls in one timed round and the
// wrap of the value index.
constexpr int kCount = 10000;
// Relative to HKEY_CURRENT_USER; the tree is deleted before it is built and again when the program
// ends.
const char kBenchPath[] = "Software\\rbbench_registry";

using ItemFn = HostObject(RB_CDECL*)(HostObject, int32_t);
using CountFn = int32_t(RB_CDECL*)(HostObject, int32_t);
using StringGetterFn = HostString(RB_CDECL*)(HostObject, int32_t);

// kCount subkeys under "keys" and kCount REG_SZ values under "values".
bool BuildFixture() {
  // Clears whatever an earlier run left here, so "keys" and "values" hold exactly kCount entries
  // each.
  rbtest::DeleteRegistryTree(HKEY_CURRENT_USER, kBenchPath);
  HKEY keys, values;
  const std::string base = kBenchPath;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, (base + "\\keys").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &keys,
                      nullptr) != ERROR_SUCCESS ||
      RegCreateKeyExA(HKEY_CURRENT_USER, (base + "\\values").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &values, nullptr) != ERROR_SUCCESS)
    return false;
  for (int i = 0; i < kCount; ++i) {
    char name[32], data[64];
    // Zero-padding to five digits makes the names sort as their numbers do, e.g. k00009 before
    // k00010.
    std::snprintf(name, sizeof name, "k%05d", i);
    HKEY sub;
    if (RegCreateKeyExA(keys, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr) != ERROR_SUCCESS)
      return false;
    RegCloseKey(sub);
    std::snprintf(name, sizeof name, "v%05d", i);
    const int n = std::snprintf(data, sizeof data, "value number %05d of the benchmark", i);
    // snprintf's count leaves out the terminating NUL; n + 1 stores it with the REG_SZ data.
    RegSetValueExA(values, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data), static_cast<DWORD>(n + 1));
  }
  RegCloseKey(keys);
  RegCloseKey(values);
  return true;
}

// Returns the first method whose declaration begins with `prefix` (e.g. "Item("), skipping methods
// without a declaration; nullptr when none matches.
const MethodRecord* FindMethod(const ClassRecord* c, const char* prefix) {
  for (const MethodRecord& m : rbhost::MethodsOf(*c)) {
    if (m.declaration && std::strncmp(m.declaration, prefix, std::strlen(prefix)) == 0) return &m;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  bench::ParseArguments(argc, argv);
  if (!BuildFixture()) {
    std::printf("cannot build the benchmark keys\n");
    return 1;
  }
  {
    // The host lives in this block, so it is destroyed before the registry tree is deleted below.
    rbhost::Host host;
    bench::WatchHost(host);
    if (!host.Load("winreg_plugin.dll")) {
      std::printf("cannot load winreg_plugin.dll\n");
      return 1;
    }
    // In a --count run this takes the loaded DLL's module handle, so it must follow Load.
    bench::CountCallsIn("winreg_plugin.dll");
    const ClassRecord* keyClass = host.FindClass("RegistryKeyZPX");
    const ClassRecord* valueClass = host.FindClass("RegistryValueZPX");
    // The plug-in's functions are called through these raw pointers, bypassing host.Call; the
    // getters take 0 as their second argument.
    auto item = reinterpret_cast<ItemFn>(FindMethod(keyClass, "Item(")->function);
    auto valueAt = reinterpret_cast<ItemFn>(FindMethod(keyClass, "Value(")->function);
    auto itemCount = reinterpret_cast<CountFn>(rbhost::FindProperty(*keyClass, "ItemCount")->getter);
    auto asString = reinterpret_cast<StringGetterFn>(rbhost::FindProperty(*valueClass, "asString")->getter);

    HostObject module = host.NewInstance("RegistryZPX");
    const std::string base = std::string("HKEY_CURRENT_USER\\") + kBenchPath;
    rbhost::Value keysObject = host.Call(module, "Key", {rbhost::Value::AdoptString(host.NewString(base + "\\keys"))});
    rbhost::Value valuesObject =
        host.Call(module, "Key", {rbhost::Value::AdoptString(host.NewString(base + "\\values"))});
    // The module object is needed only to obtain the two keys; keysObject and valuesObject keep
    // their references until they are cleared near the end.
    host.Release(module);
    HostObject keys = keysObject.object();
    HostObject values = valuesObject.object();
    HKEY directKeys, directValues;
    RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kBenchPath) + "\\keys").c_str(), 0, KEY_ALL_ACCESS, &directKeys);
    RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kBenchPath) + "\\values").c_str(), 0, KEY_ALL_ACCESS,
                  &directValues);

    // Both sides must see the same keys and values: the names of the
    // subkeys in order, and the text of every value.
    {
      rbhost::Value first = rbhost::Value::AdoptObject(item(keys, 0));
      char name[264];
      DWORD length = 261;
      RegEnumKeyExA(directKeys, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
      // When the count is wrong, ItemCount is called a second time to report it.
      if (itemCount(keys, 0) != kCount) bench::Fail("ItemCount is %d, not %d", itemCount(keys, 0), kCount);
      if (!first.object() || host.Text(host.Get(first.object(), "Name")) != name)
        bench::Fail("Item(0) is not the first subkey %s", name);
      // With --check the step is 997, giving indexes 0, 997, …, 9970, which is 11 values;
      // otherwise all 10000 are compared.
      for (int32_t i = 0; i < kCount; i += bench::CheckOnly() ? 997 : 1) {
        rbhost::Value v = rbhost::Value::AdoptObject(valueAt(values, i));
        char valueName[264];
        DWORD nameLength = 261;
        char data[256];
        DWORD size = sizeof data;
        // The check assumes that Value(i) and direct enumeration index i name the same value.
        if (!v.object() || RegEnumValueA(directValues, i, valueName, &nameLength, nullptr, nullptr,
                                         reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS) {
          bench::Fail("value %d cannot be read", i);
          break;
        }
        HostString s = asString(v.object(), 0);
        const std::string text = host.Text(s);
        // asString's result belongs to the caller; it is released only after its text has been
        // copied.
        if (s) host.Release(s);
        if (text != data) {
          bench::Fail("value %d: the plug-in read \"%s\", the direct read \"%s\"", i, text.c_str(), data);
          break;
        }
      }
    }

    // Taken after the checks' Values have left scope, so their references no longer count against
    // the figures.
    const int handlesBefore = rbcheck::CountProcessHandles();
    bench::Rounds rounds;
    rounds.rounds = 11;
    // Compare runs one warm-up round plus 11 timed rounds, i.e. 120000 calls per side when not in
    // --check mode.
    rounds.callsPerRound = kCount;  // one round walks the whole key

    // Each call handles one index; the count is asked for at the start of a walk.
    int32_t pluginKeyIndex = 0, pluginKeyCount = 0, failures = 0;
    auto pluginItem = [&] {
      // The count is fetched once per walk, at index 0, just as the direct side calls
      // RegQueryInfoKeyA once per walk.
      if (pluginKeyIndex == 0) pluginKeyCount = itemCount(keys, 0);
      HostObject sub = item(keys, pluginKeyIndex);
      if (sub == nullptr) ++failures;
      else host.Release(sub);
      // Wrapping back to 0 makes the next call start a new walk and ask for the count again.
      if (++pluginKeyIndex >= pluginKeyCount) pluginKeyIndex = 0;
    };
    DWORD directKeyIndex = 0, directKeyCount = 0;
    auto directItem = [&] {
      if (directKeyIndex == 0)
        RegQueryInfoKeyA(directKeys, nullptr, nullptr, nullptr, &directKeyCount, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr);
      char name[264];
      DWORD length = 261;
      HKEY sub;
      // Each call enumerates the name at this index, then opens and closes that key, so it holds a
      // handle only briefly.
      if (RegEnumKeyExA(directKeys, directKeyIndex, name, &length, nullptr, nullptr, nullptr, nullptr) ==
              ERROR_SUCCESS &&
          RegOpenKeyExA(directKeys, name, 0, KEY_ALL_ACCESS, &sub) == ERROR_SUCCESS)
        RegCloseKey(sub);
      else
        ++failures;
      if (++directKeyIndex >= directKeyCount) directKeyIndex = 0;
    };
    bench::PrintLine("registry Item enumeration of 10000 subkeys", bench::Compare(pluginItem, directItem, rounds));

    int32_t pluginValueIndex = 0;
    auto pluginValue = [&] {
      HostObject v = valueAt(values, pluginValueIndex);
      if (v == nullptr) {
        ++failures;
      } else {
        HostString s = asString(v, 0);
        if (s == nullptr) ++failures;
        else host.Release(s);
        host.Release(v);
      }
      pluginValueIndex = (pluginValueIndex + 1) % kCount;
    };
    DWORD directValueIndex = 0;
    auto directValue = [&] {
      char name[264];
      name[0] = '\0';
      // With a null data buffer, this first call returns only the name and the data's size.
      DWORD length = 261, type = 0, size = 0;
      if (RegEnumValueA(directValues, directValueIndex, name, &length, nullptr, &type, nullptr, &size) ==
          ERROR_SUCCESS) {
        char data[256];
        // The size is capped at the buffer; the fixture's strings are much shorter than 256 bytes.
        DWORD count = size <= sizeof data ? size : sizeof data;
        if (RegQueryValueExA(directValues, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &count) !=
            ERROR_SUCCESS)
          ++failures;
        // Keep stops the compiler from dropping the read data.
        bench::Keep(data[0]);
      } else {
        ++failures;
      }
      directValueIndex = (directValueIndex + 1) % kCount;
    };
    bench::PrintLine("registry Value(i).asString of 10000 values", bench::Compare(pluginValue, directValue, rounds));

    // Counted after both comparisons, so any handle left by the plug-in's calls shows here as a
    // difference.
    const int handlesAfter = rbcheck::CountProcessHandles();
    std::printf("handles: %d before, %d after the objects were released\n", handlesBefore, handlesAfter);
    // A negative count means the handles could not be counted, and the comparison below would mean
    // nothing.
    if (handlesBefore < 0 || handlesAfter < 0) bench::Fail("the process's handles could not be counted");
    if (handlesAfter != handlesBefore || failures != 0)
      bench::Fail("%d failed calls, %d handles left", failures, handlesAfter - handlesBefore);
    RegCloseKey(directKeys);
    RegCloseKey(directValues);
    // Emptying the Values drops their references while the host still exists, before
    // LiveReferences is checked.
    keysObject = rbhost::Value();
    valuesObject = rbhost::Value();
    if (host.LiveReferences() != 0) bench::Fail("%d references still held", host.LiveReferences());
  }
  // Runs after the host is gone and whether or not the checks passed, so the fixture never stays
  // behind.
  rbtest::DeleteRegistryTree(HKEY_CURRENT_USER, kBenchPath);
  return bench::ExitStatus();
}
