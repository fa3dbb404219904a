// rbhost describe's model: what it reads from good records, and the one
// problem it reports for each plug-in built with a single defect.
#include <cstddef>
#include <string>

#include "describe_format.h"
#include "host_test.h"
#include "plugin_description.h"
#include "sample_data.h"

namespace {

std::string N(size_t n) { return std::to_string(n); }

using rbtool::DescribePlugin;
using rbtool::PluginDescription;

struct DefectCase {
  const char* dll;
  const char* record;
  const char* message;  // a prefix of the problem's message
};

std::ostream& operator<<(std::ostream& os, const DefectCase& c) { return os << c.dll; }

const DefectCase kDefects[] = {
    {"broken_version_plugin.dll", "class Broken", "record version is 4, not 5"},
    {"broken_null_name_plugin.dll", "class", "null name"},
    {"broken_null_declaration_plugin.dll", "class Broken, method 1", "null declaration"},
    {"broken_bad_declaration_plugin.dll", "class Broken, method 1 (Poke(n integer)",
     "declaration \"Poke(n integer\" does not parse: expected \"as\""},
    {"broken_field_outside_plugin.dll", "class Broken, property 1 (Value)",
     "direct field at offset 8 (4 bytes) lies outside the 8 bytes of instance data"},
    {"broken_count_mismatch_plugin.dll", "class Broken",
     "methodCount is 3 but only 2 method record(s) precede what is not a record (record 3: function 0x13572468 "
     "lies outside the plug-in's code)"},
};

class DefectTest : public ::testing::TestWithParam<DefectCase> {};

TEST_P(DefectTest, ReportsExactlyTheDefect) {
  const DefectCase& c = GetParam();
  PluginDescription d = DescribePlugin(c.dll);
  ASSERT_TRUE(d.loaded) << d.loadError;
  EXPECT_FALSE(d.ok());
  ASSERT_EQ(1u, d.problems.size()) << "first: " << (d.problems.empty() ? "" : d.problems[0].message);
  EXPECT_EQ(c.record, d.problems[0].record);
  EXPECT_EQ(0u, d.problems[0].message.rfind(c.message, 0)) << d.problems[0].message;
  // What can be read is still described.
  ASSERT_EQ(2u, d.entries.size());
  EXPECT_EQ("Answer as integer", d.entries[1].method.declaration);
}

INSTANTIATE_TEST_SUITE_P(BrokenPlugins, DefectTest, ::testing::ValuesIn(kDefects),
                         [](const auto& info) {
                           std::string name = info.param.dll;
                           name = name.substr(0, name.find('.'));
                           return name;
                         });

TEST(DescribeTest, SampleReadsBackInFull) {
  PluginDescription d = DescribePlugin("sample_plugin.dll");
  ASSERT_TRUE(d.loaded) << d.loadError;
  for (const auto& p : d.problems) ADD_FAILURE() << p.record << ": " << p.message;
  EXPECT_EQ(5, d.announcedVersion);
  EXPECT_EQ(
      "sample_plugin.dll\n"
      "  class SampleFailure inherits RuntimeException\n"
      "  class Counter: " + N(sizeof(CounterData)) + " bytes of instance data, destructor\n"
      "    property Count as Integer: read-write, field at offset 0\n"
      "    property Label as String: read-write, field at offset " + N(offsetof(CounterData, label)) + "\n"
      "    property Ratio as Double: read-write, field at offset " + N(offsetof(CounterData, ratio)) + "\n"
      "    property Flag as Boolean: read-write, field at offset " + N(offsetof(CounterData, flag)) + "\n"
      "    property Total as Integer: read-write, read from the field at offset " + N(offsetof(CounterData, total)) +
          ", set through a setter function\n"
      "    property Doubled as Integer: read-only, getter function\n"
      "    method Add\n"
      "    method Add(n as integer)\n"
      "    method Add(n as integer, times as integer)\n"
      "    method Describe() as string\n"
      "    method Mean(a as double, b as double) as double\n"
      "    method Negate(b as boolean) as boolean\n"
      "    method PathOf(f as folderitem) as string\n"
      "    method Twin as Counter\n"
      "    event Changed()\n"
      "  extension of folderitem\n"
      "    method Shout as string\n"
      "  extension of window\n"
      "    method HasHandle as integer\n"
      "    method Tag as integer (assignable)\n"
      "  global method Twice(n as integer) as integer\n"
      "  global method Twice(s as string) as string\n"
      "  global method Greeting as string\n"
      "  global method MakeBlock(size as integer) as memoryblock\n"
      "  global method BlockSum(m as memoryblock) as integer\n"
      "  global method NewCounter as Counter\n",
      rbtool::FormatText({d}));
}

TEST(DescribeTest, MarkdownGroupsGlobalsAndTablesProperties) {
  PluginDescription d = DescribePlugin("sample_plugin.dll");
  std::string md = rbtool::FormatMarkdown({d});
  EXPECT_NE(std::string::npos, md.find("## sample_plugin.dll\n\n### Class `SampleFailure`\n\nSuperclass `RuntimeException`.\n\n"));
  EXPECT_NE(std::string::npos, md.find("### Class `Counter`\n\n" + N(sizeof(CounterData)) + " bytes of instance data, destructor.\n\n"
                                       "| Property | Type | Access | Storage |\n|---|---|---|---|\n"
                                       "| `Count` | Integer | read-write | field at offset 0 |\n"));
  EXPECT_NE(std::string::npos, md.find("Events:\n\n- `Changed()`\n\n### Extension of `folderitem`\n\nMethods:\n\n- `Shout as string`\n"));
  EXPECT_NE(std::string::npos, md.find("### Global methods\n\n- `Twice(n as integer) as integer`\n"));
  EXPECT_EQ(1u, [&] {
    size_t n = 0;
    for (size_t at = md.find("### Global methods"); at != std::string::npos; at = md.find("### Global methods", at + 1)) ++n;
    return n;
  }());
  EXPECT_EQ('\n', md.back());
  EXPECT_NE('\n', md[md.size() - 2]);
}

TEST(DescribeTest, JsonCarriesProblemsAndLoadErrors) {
  std::string json = rbtool::FormatJson({DescribePlugin("broken_version_plugin.dll"), DescribePlugin("nothere.dll")});
  EXPECT_NE(std::string::npos,
            json.find("\"problems\": [\n        {\"record\": \"class Broken\", \"message\": \"record version is 4, not 5\"}\n"))
      << json;
  EXPECT_NE(std::string::npos, json.find("\"file\": \"nothere.dll\",\n      \"loaded\": false,\n      \"error\": \"cannot load"))
      << json;
}

TEST(DescribeTest, MissingPluginIsNotLoaded) {
  PluginDescription d = DescribePlugin("nothere.dll");
  EXPECT_FALSE(d.loaded);
  EXPECT_NE(std::string::npos, d.loadError.find("cannot load")) << d.loadError;
}

}  // namespace
