// The records winreg_plugin hands to the host, and their order.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "registry_fixture.h"

namespace winregtest {
namespace {

using Kind = rbhost::Registration::Kind;

class Registration : public rbtest::PluginTest {
 protected:
  Registration() : PluginTest("winreg_plugin.dll") {}
};

// What each registration names: the class, the extended class or the method.
std::string NameOf(const rbhost::Registration& r) {
  if (r.kind != Kind::GlobalMethod) return r.classRecord->name;
  std::string d = r.methodRecord->declaration;
  return d.substr(0, d.find_first_of(" ("));
}

TEST_F(Registration, KeepsTheFixedOrderForWhatIsRegistered) {
  struct Expected {
    Kind kind;
    const char* name;
  };
  // The whole order of the finished plug-in; classes not yet built are absent.
  const Expected order[] = {
      {Kind::Extension, "window"},          {Kind::Class, "WindowsVMStatisticsZPX"},
      {Kind::Class, "RegistryZPX"},         {Kind::Class, "RegistryKeyZPX"},
      {Kind::Class, "RegistryFileTypeZPX"}, {Kind::Class, "RegistryValueZPX"},
      {Kind::Class, "WindowsMCIZPX"},       {Kind::GlobalMethod, "GetWindowsVMStatisticsZPX"},
  };
  const auto& got = host.Registrations();
  size_t at = 0;
  for (const auto& r : got) {
    while (at < std::size(order) && !(order[at].kind == r.kind && NameOf(r) == order[at].name)) ++at;
    ASSERT_LT(at, std::size(order)) << NameOf(r) << " is out of order or unexpected";
    ++at;
  }
  std::vector<std::string> names;
  for (const auto& r : got) names.push_back(NameOf(r));
  for (const char* mine : {"RegistryZPX", "RegistryKeyZPX", "RegistryValueZPX"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), mine), names.end()) << mine << " is not registered";
  }
}

// One class record's fixed words, its properties and its method declarations.
struct PropertyShape {
  const char* name;
  const char* type;
  bool direct;     // read by the host from the field at `offset`
  int32_t offset;  // for direct fields
  bool settable;   // has a setter function
};

void ExpectClass(const ClassRecord* c, int32_t instanceSize, bool constructor, bool destructor,
                 const std::vector<PropertyShape>& properties, const std::vector<const char*>& methods) {
  ASSERT_NE(c, nullptr);
  SCOPED_TRACE(c->name);
  EXPECT_EQ(c->version, 5);
  EXPECT_EQ(c->baseName, nullptr);
  EXPECT_EQ(c->instanceSize, instanceSize);
  EXPECT_EQ(c->constructor != nullptr, constructor);
  EXPECT_EQ(c->destructor != nullptr, destructor);
  EXPECT_EQ(c->events, nullptr);
  EXPECT_EQ(c->eventCount, 0);
  EXPECT_EQ(c->reserved13 | c->reserved14 | c->reserved15 | c->reserved16 | c->reserved17, 0u);
  ASSERT_EQ(c->propertyCount, static_cast<int32_t>(properties.size()));
  if (properties.empty()) {
    EXPECT_EQ(c->properties, nullptr);
  }
  for (size_t i = 0; i < properties.size(); ++i) {
    const PropertyRecord& p = c->properties[i];
    const PropertyShape& e = properties[i];
    SCOPED_TRACE(e.name);
    EXPECT_STREQ(p.name, e.name);
    EXPECT_STREQ(p.typeName, e.type);
    EXPECT_EQ(p.flags, 0);
    EXPECT_EQ(p.reserved0 | p.reserved7 | p.reserved8 | p.reserved9, 0u);
    if (e.direct) {
      EXPECT_EQ(p.getter, RB_DIRECT_FIELD);
      EXPECT_EQ(p.parameter, e.offset);
    } else {
      EXPECT_NE(p.getter, nullptr);
      EXPECT_NE(p.getter, RB_DIRECT_FIELD);
      EXPECT_EQ(p.parameter, 0);
    }
    EXPECT_EQ(p.setter != nullptr, e.settable);
    EXPECT_NE(p.setter, RB_DIRECT_FIELD);
  }
  ASSERT_EQ(c->methodCount, static_cast<int32_t>(methods.size()));
  for (size_t i = 0; i < methods.size(); ++i) {
    EXPECT_STREQ(c->methods[i].declaration, methods[i]);
    EXPECT_NE(c->methods[i].function, nullptr) << methods[i];
    EXPECT_EQ(c->methods[i].setter, nullptr) << methods[i];
  }
}

TEST_F(Registration, RegistryModuleHasNineMethodsAndNoProperties) {
  ExpectClass(host.FindClass("RegistryZPX"), 4, false, false, {},
              {"ClassesRoot as RegistryKeyZPX", "CurrentConfig as RegistryKeyZPX", "CurrentUser as RegistryKeyZPX",
               "LocalMachine as RegistryKeyZPX", "Users as RegistryKeyZPX",
               "Key(keypath as string) as RegistryKeyZPX",
               "getStringValue(keypath as string,valuename as string) as String",
               "getBinaryStringValue(keypath as string,valuename as string) as String",
               "getBinaryValue(keypath as string,valuename as string) as Memoryblock"});
}

TEST_F(Registration, KeyClassClosesItsHandleThroughADestructor) {
  ExpectClass(host.FindClass("RegistryKeyZPX"), rbtest::Layout(12, 24), false, true,
              {{"Name", "String", true, 0, false},
               {"ItemCount", "Integer", false, 0, false},
               {"ValueCount", "Integer", false, 0, false}},
              {"Item(index as integer) as RegistryKeyZPX", "Value(index as integer) as RegistryValueZPX",
               "CreateKey(name as string) as RegistryKeyZPX", "Delete(keyname as string) as boolean", "Flush",
               "ValueItem(name as string) as RegistryValueZPX"});
}

TEST_F(Registration, ValueClassHasTwelvePropertiesAndThreeMethods) {
  ExpectClass(host.FindClass("RegistryValueZPX"), rbtest::Layout(28, 48), true, true,
              {{"Name", "String", true, 0, false},
               {"Size", "Integer", true, rbtest::Layout(4, 8), false},
               {"Type", "Integer", true, rbtest::Layout(8, 12), false},
               {"isString", "Boolean", true, rbtest::Layout(12, 16), false},
               {"isBinary", "Boolean", true, rbtest::Layout(13, 17), false},
               {"isLong32", "Boolean", true, rbtest::Layout(14, 18), false},
               {"isLong64", "Boolean", true, rbtest::Layout(15, 19), false},
               {"asString", "String", false, 0, true},
               {"asBinaryString", "String", false, 0, true},
               {"asBinary", "Memoryblock", false, 0, true},
               {"asLong32", "Integer", false, 0, true},
               {"asLong64", "Double", false, 0, true}},
              {"SetBinaryStr(typ as integer,data as String)", "SetBinaryMem(typ as integer,data as Memoryblock)",
               "Delete as boolean"});
}

}  // namespace
}  // namespace winregtest
