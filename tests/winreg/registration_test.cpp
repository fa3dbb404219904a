// The records winreg_plugin hands to the host, in registration order: the
// window extension, six classes and one global method.
#include <string>
#include <vector>

#include "registry_fixture.h"

namespace winregtest {
namespace {

using Kind = rbhost::Registration::Kind;

// Loading the DLL is all the setup needed; the tests then read the records that the plug-in handed
// to the host.
class Registration : public rbtest::PluginTest {
 protected:
  Registration() : PluginTest("winreg_plugin.dll") {}
};

// This converts RB_DIRECT_FIELD to the RecordFunction type, so getter and setter comparisons use
// one pointer type.
RecordFunction Direct() { return RB_DIRECT_FIELD; }

// These are the three ways a property can be written: not at all, by the host straight into the
// field, or through a plug-in function.
enum class Setter { None, Direct, Function };

// `offset` is the field's position inside the instance data, and it is compared against the
// record's parameter.
struct PropertyCase {
  const char* name;
  const char* typeName;
  int32_t offset;
  Setter setter;
};

// Properties must appear in exactly the given order, each with a direct-field getter and zero
// flags. A count mismatch stops the check before any entry is indexed.
void ExpectProperties(const ClassRecord* c, const std::vector<PropertyCase>& expected) {
  ASSERT_EQ(c->propertyCount, static_cast<int32_t>(expected.size())) << c->name;
  for (size_t i = 0; i < expected.size(); ++i) {
    const PropertyRecord& p = c->properties[i];
    const PropertyCase& e = expected[i];
    SCOPED_TRACE(std::string(c->name) + "." + e.name);
    EXPECT_STREQ(p.name, e.name);
    EXPECT_STREQ(p.typeName, e.typeName);
    EXPECT_EQ(p.flags, 0);
    EXPECT_EQ(p.getter, Direct()) << "the host reads the field itself";
    EXPECT_EQ(p.parameter, e.offset);
    switch (e.setter) {
      case Setter::None: EXPECT_EQ(p.setter, nullptr); break;
      case Setter::Direct: EXPECT_EQ(p.setter, Direct()); break;
      // Function accepts any real function pointer, meaning one that is neither null nor the
      // direct-field sentinel.
      case Setter::Function:
        EXPECT_NE(p.setter, nullptr);
        EXPECT_NE(p.setter, Direct());
        break;
    }
    // The OR of the reserved words is zero only when every one of them is zero.
    EXPECT_EQ(p.reserved0 | p.reserved7 | p.reserved8 | p.reserved9, 0u);
  }
}

// Order is checked: the extension must come first, then the six classes in exactly this sequence,
// then the global method at index 7.
TEST_F(Registration, WindowExtensionThenSixClassesThenOneGlobalMethod) {
  const auto& r = host.Registrations();
  ASSERT_EQ(r.size(), 8u);
  EXPECT_EQ(r[0].kind, Kind::Extension);
  EXPECT_STREQ(r[0].classRecord->name, "window");
  const char* classes[] = {"WindowsVMStatisticsZPX", "RegistryZPX",      "RegistryKeyZPX",
                           "RegistryFileTypeZPX",    "RegistryValueZPX", "WindowsMCIZPX"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(r[1 + i].kind, Kind::Class) << classes[i];
    EXPECT_STREQ(r[1 + i].classRecord->name, classes[i]);
  }
  EXPECT_EQ(r[7].kind, Kind::GlobalMethod);
  EXPECT_STREQ(r[7].methodRecord->declaration, "GetWindowsVMStatisticsZPX as WindowsVMStatisticsZPX");
  // The global method is not assignable, so it must carry no setter.
  EXPECT_EQ(r[7].methodRecord->setter, nullptr);
}

TEST_F(Registration, WindowExtensionHasSixAssignableEntries) {
  const ClassRecord* c = host.Registrations().at(0).classRecord;
  EXPECT_EQ(c->version, 5);
  // The extension record carries no instance data, properties, constructor, destructor or events;
  // only its method entries are filled.
  EXPECT_EQ(c->instanceSize, 0);
  EXPECT_EQ(c->properties, nullptr);
  EXPECT_EQ(c->constructor, nullptr);
  EXPECT_EQ(c->destructor, nullptr);
  EXPECT_EQ(c->eventCount, 0);
  const char* expected[] = {"HasMaximizeBox as Boolean", "HasMinimizeBox as Boolean", "HasBorder as Boolean",
                            "IsIconic as Boolean",       "IsZoomed as Boolean",       "WinMenuHandle as integer"};
  // Each of the six entries must have both a function and a setter, which is what makes these
  // declarations assignable.
  ASSERT_EQ(c->methodCount, 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_STREQ(c->methods[i].declaration, expected[i]);
    EXPECT_NE(c->methods[i].function, nullptr) << expected[i];
    EXPECT_NE(c->methods[i].setter, nullptr) << expected[i];
  }
}

// Sizes given through rbtest::Layout take two candidates. The statistics class uses plain numbers
// because its eight Integer fields, at offsets 0 to 28 and 4 bytes apart, make 32 bytes. In
// WindowsMCIZPX, Errorcode is the only property with a setter function, because assigning it must
// also look up Errorstring.
TEST_F(Registration, ClassRecordsOfFileTypesMciAndStatistics) {
  struct ClassCase {
    const char* name;
    int32_t instanceSize;
    std::vector<const char*> methods;
    std::vector<PropertyCase> properties;
  } cases[] = {
      {"WindowsVMStatisticsZPX",
       32,
       {},
       {{"Pagesize", "Integer", 0, Setter::None},
        {"MemoryLoad", "Integer", 4, Setter::None},
        {"TotalPhysicalMemory", "Integer", 8, Setter::None},
        {"AvailablePhysicalMemory", "Integer", 12, Setter::None},
        {"TotalPageFileMemory", "Integer", 16, Setter::None},
        {"AvailablePageFileMemory", "Integer", 20, Setter::None},
        {"TotalVirtualMemory", "Integer", 24, Setter::None},
        {"AvailableVirtualMemory", "Integer", 28, Setter::None}}},
      {"RegistryFileTypeZPX",
       rbtest::Layout(28, 56),
       {"Create as integer", "Remove as integer"},
       {{"Extension", "String", 0, Setter::Direct},
        {"Description", "String", rbtest::Layout(4, 8), Setter::Direct},
        {"FileType", "String", rbtest::Layout(8, 16), Setter::Direct},
        {"IconFile", "Folderitem", rbtest::Layout(12, 24), Setter::Direct},
        {"IconID", "Integer", rbtest::Layout(16, 32), Setter::Direct},
        {"AppFile", "Folderitem", rbtest::Layout(20, 40), Setter::Direct},
        {"OpenDescription", "String", rbtest::Layout(24, 48), Setter::Direct}}},
      {"WindowsMCIZPX",
       rbtest::Layout(16, 32),
       {"Run"},
       {{"Command", "String", 0, Setter::Direct},
        {"Errorstring", "String", rbtest::Layout(4, 8), Setter::None},
        {"Errorcode", "integer", rbtest::Layout(8, 16), Setter::Function},
        {"Result", "String", rbtest::Layout(12, 24), Setter::None}}},
  };
  for (const ClassCase& e : cases) {
    SCOPED_TRACE(e.name);
    // Classes are looked up by name, so this loop does not depend on registration order.
    const ClassRecord* c = host.FindClass(e.name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->version, 5);
    EXPECT_EQ(c->baseName, nullptr);
    EXPECT_EQ(c->instanceSize, e.instanceSize);
    EXPECT_EQ(c->constructor, nullptr);
    EXPECT_EQ(c->destructor, nullptr);
    EXPECT_EQ(c->eventCount, 0);
    EXPECT_EQ(c->reserved13 | c->reserved14 | c->reserved15 | c->reserved16 | c->reserved17, 0u);
    ExpectProperties(c, e.properties);
    ASSERT_EQ(c->methodCount, static_cast<int32_t>(e.methods.size()));
    // A class without methods must pass a null method table, not a pointer to an empty one.
    if (e.methods.empty()) {
      EXPECT_EQ(c->methods, nullptr);
    }
    for (size_t i = 0; i < e.methods.size(); ++i) {
      EXPECT_STREQ(c->methods[i].declaration, e.methods[i]);
      // None of these class methods is property-style, so none of them has a setter.
      EXPECT_EQ(c->methods[i].setter, nullptr);
    }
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

// This differs from ExpectProperties in two ways. A property may be served by a getter function,
// whose parameter must then be 0. Whether a constructor and destructor are present is also
// checked, not only that they are absent.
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
    // In these classes the setter is never the direct-field sentinel, so every writable property
    // goes through a function.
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
  // RegistryZPX has 4 bytes of instance data but no properties, so its property table must be
  // null.
  ExpectClass(host.FindClass("RegistryZPX"), 4, false, false, {},
              {"ClassesRoot as RegistryKeyZPX", "CurrentConfig as RegistryKeyZPX", "CurrentUser as RegistryKeyZPX",
               "LocalMachine as RegistryKeyZPX", "Users as RegistryKeyZPX",
               "Key(keypath as string) as RegistryKeyZPX",
               "getStringValue(keypath as string,valuename as string) as String",
               "getBinaryStringValue(keypath as string,valuename as string) as String",
               "getBinaryValue(keypath as string,valuename as string) as Memoryblock"});
}

TEST_F(Registration, KeyClassClosesItsHandleThroughADestructor) {
  // The key class has no constructor but does have a destructor. Name is read straight from the
  // field, while both counts come from getter functions.
  ExpectClass(host.FindClass("RegistryKeyZPX"), rbtest::Layout(12, 24), false, true,
              {{"Name", "String", true, 0, false},
               {"ItemCount", "Integer", false, 0, false},
               {"ValueCount", "Integer", false, 0, false}},
              {"Item(index as integer) as RegistryKeyZPX", "Value(index as integer) as RegistryValueZPX",
               "CreateKey(name as string) as RegistryKeyZPX", "Delete(keyname as string) as boolean", "Flush",
               "ValueItem(name as string) as RegistryValueZPX"});
}

TEST_F(Registration, ValueClassHasTwelvePropertiesAndThreeMethods) {
  // Name through isLong64 are direct fields, and the four Boolean flags sit in consecutive bytes.
  // Each as* property has a getter function and a setter function.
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
