// rbhost describe's model: what it reads from good records, and the one
// problem it reports for each plug-in built with a single defect.
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "describe_format.h"
#include "host_test.h"
#include "record_checks.h"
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
    {"broken_unknown_type_plugin.dll", "class Broken, method 1 (Poke(n as Integr))",
     "names an unknown type \"Integr\""},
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

// Parsed with order kept: the key order is part of the format.
using Json = nlohmann::ordered_json;

Json ParseJson(const std::string& text) {
  Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  EXPECT_FALSE(doc.is_discarded()) << text;
  EXPECT_EQ('\n', text.back());
  return doc;
}

std::vector<std::string> Keys(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

TEST(DescribeTest, JsonCarriesProblemsAndLoadErrors) {
  const std::string text =
      rbtool::FormatJson({DescribePlugin("broken_version_plugin.dll"), DescribePlugin("nothere.dll")});
  const Json doc = ParseJson(text);
  ASSERT_EQ(std::vector<std::string>{"plugins"}, Keys(doc));
  ASSERT_EQ(2u, doc["plugins"].size()) << text;

  const Json& broken = doc["plugins"][0];
  ASSERT_EQ((std::vector<std::string>{"file", "loaded", "interfaceVersion", "registrations", "problems"}),
            Keys(broken));
  EXPECT_EQ("broken_version_plugin.dll", broken["file"]);
  EXPECT_EQ(true, broken["loaded"]);
  EXPECT_EQ(5, broken["interfaceVersion"]);
  EXPECT_EQ(Json::parse(R"([{"record": "class Broken", "message": "record version is 4, not 5"}])"),
            broken["problems"]);
  // What can be read is still described.
  ASSERT_EQ(2u, broken["registrations"].size());
  EXPECT_EQ(Json::parse(R"({"kind": "global method", "declaration": "Answer as integer", "assignable": false})"),
            broken["registrations"][1]);

  const Json& missing = doc["plugins"][1];
  ASSERT_EQ((std::vector<std::string>{"file", "loaded", "error", "registrations", "problems"}), Keys(missing));
  EXPECT_EQ("nothere.dll", missing["file"]);
  EXPECT_EQ(false, missing["loaded"]);
  EXPECT_EQ(0u, missing["error"].get<std::string>().rfind("cannot load", 0)) << missing["error"];
  EXPECT_EQ(Json::array(), missing["registrations"]);
  EXPECT_EQ(Json::array(), missing["problems"]);
}

// Classes, extensions and global methods, each with every field in order;
// a property has an offset only where a field is reached directly. "$size"
// and "$<field>" stand for the Counter layout of the build.
TEST(DescribeTest, JsonDescribesEveryKindOfRegistration) {
  const Json doc = ParseJson(rbtool::FormatJson({DescribePlugin("sample_plugin.dll")}));
  const Json& registrations = doc.at("plugins").at(0).at("registrations");
  const struct {
    size_t index;
    const char* expected;
  } cases[] = {
      {0, R"j({"kind": "class", "name": "SampleFailure", "superclass": "RuntimeException", "instanceSize": 0,
              "constructor": false, "destructor": false, "properties": [], "methods": [], "events": []})j"},
      {1, R"j({"kind": "class", "name": "Counter", "superclass": null, "instanceSize": $size,
              "constructor": false, "destructor": true,
              "properties": [
                {"name": "Count", "type": "Integer", "access": "read-write", "getter": "direct", "setter": "direct",
                 "offset": 0},
                {"name": "Label", "type": "String", "access": "read-write", "getter": "direct", "setter": "direct",
                 "offset": $label},
                {"name": "Ratio", "type": "Double", "access": "read-write", "getter": "direct", "setter": "direct",
                 "offset": $ratio},
                {"name": "Flag", "type": "Boolean", "access": "read-write", "getter": "direct", "setter": "direct",
                 "offset": $flag},
                {"name": "Total", "type": "Integer", "access": "read-write", "getter": "direct", "setter": "function",
                 "offset": $total},
                {"name": "Doubled", "type": "Integer", "access": "read-only", "getter": "function", "setter": "none"}],
              "methods": [
                {"declaration": "Add", "assignable": false},
                {"declaration": "Add(n as integer)", "assignable": false},
                {"declaration": "Add(n as integer, times as integer)", "assignable": false},
                {"declaration": "Describe() as string", "assignable": false},
                {"declaration": "Mean(a as double, b as double) as double", "assignable": false},
                {"declaration": "Negate(b as boolean) as boolean", "assignable": false},
                {"declaration": "PathOf(f as folderitem) as string", "assignable": false},
                {"declaration": "Twin as Counter", "assignable": false}],
              "events": ["Changed()"]})j"},
      {2, R"j({"kind": "extension", "name": "folderitem", "properties": [],
              "methods": [{"declaration": "Shout as string", "assignable": false}], "events": []})j"},
      {3, R"j({"kind": "extension", "name": "window", "properties": [],
              "methods": [{"declaration": "HasHandle as integer", "assignable": false},
                          {"declaration": "Tag as integer", "assignable": true}],
              "events": []})j"},
      {4, R"j({"kind": "global method", "declaration": "Twice(n as integer) as integer", "assignable": false})j"},
  };
  const std::pair<const char*, size_t> layout[] = {
      {"$size", sizeof(CounterData)},           {"$label", offsetof(CounterData, label)},
      {"$ratio", offsetof(CounterData, ratio)}, {"$flag", offsetof(CounterData, flag)},
      {"$total", offsetof(CounterData, total)},
  };
  ASSERT_EQ(10u, registrations.size());
  for (const auto& c : cases) {
    std::string expected = c.expected;
    for (const auto& [token, value] : layout) {
      const size_t at = expected.find(token);
      if (at != std::string::npos) expected.replace(at, std::strlen(token), N(value));
    }
    EXPECT_EQ(Json::parse(expected), registrations[c.index]) << "registration " << c.index;
  }
}

// Host strings are bytes; every byte must survive into the document as an
// ASCII escape or itself, and read back as the same byte.
struct EscapeCase {
  const char* bytes;
  const char* written;  // between the quotes
};

std::ostream& operator<<(std::ostream& os, const EscapeCase& c) { return os << c.written; }

const EscapeCase kEscapes[] = {
    {"caf\xE9", "caf\\u00e9"},
    {"\x80\xFF", "\\u0080\\u00ff"},
    {"\x7F", "\\u007f"},
    {"\x01\x1F", "\\u0001\\u001f"},
    {"a\tb\nc\r", "a\\tb\\nc\\r"},
    {"\"C:\\x\"", "\\\"C:\\\\x\\\""},
    {"plain text", "plain text"},
};

class JsonEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsonEscapeTest, KeepsEveryByte) {
  const EscapeCase& c = GetParam();
  PluginDescription d;
  d.file = "x.dll";
  d.loadError = c.bytes;
  const std::string text = rbtool::FormatJson({d});
  for (unsigned char ch : text) ASSERT_LT(ch, 0x80) << text;
  EXPECT_NE(std::string::npos, text.find("\"error\": \"" + std::string(c.written) + "\"")) << text;
  // Read back, each character is one byte's code point.
  const std::string utf8 = ParseJson(text).at("plugins").at(0).at("error").get<std::string>();
  std::string bytes;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      bytes += static_cast<char>(lead);
    } else {
      ASSERT_TRUE((lead == 0xC2 || lead == 0xC3) && i + 1 < utf8.size()) << "not a code point below 0x100";
      bytes += static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    }
  }
  EXPECT_EQ(std::string(c.bytes), bytes);
}

INSTANTIATE_TEST_SUITE_P(Bytes, JsonEscapeTest, ::testing::ValuesIn(kEscapes));

TEST(DescribeTest, MissingPluginIsNotLoaded) {
  PluginDescription d = DescribePlugin("nothere.dll");
  EXPECT_FALSE(d.loaded);
  EXPECT_NE(std::string::npos, d.loadError.find("cannot load")) << d.loadError;
}

}  // namespace
