/*
 * Checks that ParseDeclaration splits record declaration text into a name, an optional parameter
 * list and a result type, and that it rejects malformed text with an error message.
 */
#include <gtest/gtest.h>

#include "declaration.h"

namespace {

using rbhost::BasicType;
using rbhost::ParseDeclaration;

// Covers each form records use. A result type that is not a value type keeps its name in
// resultTypeName and parses as Object. Text with no "as" has result None. Blanks after "(" or none
// after "," are both accepted. "()" sets hasParameterList with no parameters. Type names match in
// any case, as "Boolean" shows.
TEST(Declaration, ParsesTheFormsRecordsUse) {
  auto d = ParseDeclaration("Item(index as integer) as RegistryKeyZPX");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->name, "Item");
  ASSERT_EQ(d->parameters.size(), 1u);
  EXPECT_EQ(d->parameters[0].name, "index");
  EXPECT_EQ(d->parameters[0].type, BasicType::Integer);
  EXPECT_EQ(d->resultTypeName, "RegistryKeyZPX");
  EXPECT_EQ(d->result, BasicType::Object);

  d = ParseDeclaration("Username as string");
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->hasParameterList);
  EXPECT_EQ(d->result, BasicType::String);

  d = ParseDeclaration("Flush");
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->parameters.empty());
  EXPECT_EQ(d->result, BasicType::None);

  d = ParseDeclaration("CreateLinkFile( fromPath as string, toPath as string) as Integer");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->parameters.size(), 2u);

  d = ParseDeclaration("ReadFromRFStream(refnum as integer,bytes as integer) as string");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->parameters[1].name, "bytes");

  d = ParseDeclaration("DataAvailable()");
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->hasParameterList);
  EXPECT_TRUE(d->parameters.empty());

  d = ParseDeclaration("Launch(inFront as Boolean)");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->parameters[0].type, BasicType::Boolean);
}

// Every bad text must fail and also fill in the error, so a caller always has something to report.
TEST(Declaration, RejectsMalformedText) {
  for (const char* bad : {"", "(x as integer)", "F(x integer)", "F(x as integer", "F as", "F(x as integer) as",
                          "F(,)", "F extra words"}) {
    std::string error;
    EXPECT_FALSE(ParseDeclaration(bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

}  // namespace
