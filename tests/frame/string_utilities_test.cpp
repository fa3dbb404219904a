// The frame's string utilities, run in this program against our host.
#include <climits>
#include <string>

#include "host_strings.h"
#include "text_builders.h"
#include "host_test.h"

namespace frame {
// The frame's resolver global, defined here because this test program takes the plug-in's place.
// The fixtures set it to Host::Resolver().
HostResolver g_resolver;  // this program plays the plug-in here
}

namespace {

using rbhost::Host;

class StringUtilities : public ::testing::Test {
 protected:
  void SetUp() override {
    rbtest::WatchLedger(host);
    frame::g_resolver = Host::Resolver();
  }
  void TearDown() override {
    EXPECT_TRUE(rbtest::LedgerBalanced(host));
    frame::g_resolver = nullptr;
  }
  Host host;
};

// The buffer is pre-filled with 'x' so any byte written past the NUL shows. The returned pointer
// must sit on the NUL, and the byte after it must be untouched. Sixteen bytes hold the longest
// case, "-2147483648" plus its NUL.
std::string Decimal(int32_t value) {
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  char* end = frame::AppendDecimal(buffer, value);
  EXPECT_EQ(*end, '\0');
  EXPECT_EQ(end - buffer, static_cast<ptrdiff_t>(std::strlen(buffer)));
  EXPECT_EQ(end[1], 'x') << "wrote past the NUL for " << value;
  return buffer;
}

TEST(AppendDecimal, WritesSignedDecimalWithoutLeadingZeros) {
  const struct {
    int32_t value;
    const char* text;
  } cases[] = {
      {0, "0"},         {7, "7"},          {-15, "-15"},        {10, "10"},
      {1000000000, "1000000000"},          {2147483647, "2147483647"},
      {-2147483647, "-2147483647"},        {INT_MIN, "-2147483648"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decimal(c.value), c.text) << "value " << c.value;
}

// AppendText returns the address of the NUL it wrote, so the next call overwrites that NUL and the
// pieces join. buffer[5] staying 'x' shows only "abcd" and one NUL were written.
TEST(AppendText, ChainsAndHandlesNull) {
  char buffer[32];
  std::memset(buffer, 'x', sizeof buffer);
  char* end = frame::AppendText(buffer, "ab");
  EXPECT_EQ(end, buffer + 2);
  end = frame::AppendText(end, nullptr);
  EXPECT_EQ(end, buffer + 2) << "a null source writes only the NUL";
  end = frame::AppendText(end, "cd");
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_EQ(end, buffer + 4);
  EXPECT_EQ(buffer[5], 'x');
}

TEST_F(StringUtilities, NilReadsAsEmpty) {
  EXPECT_STREQ(frame::StringText(nullptr), "");
  EXPECT_EQ(frame::StringLength(nullptr), 0);
}

TEST_F(StringUtilities, ReadsHostStringInPlace) {
  rbhost::Value s = rbhost::Value::AdoptString(host.NewString(std::string("ab\0cd", 5)));
  EXPECT_EQ(frame::StringLength(s.string()), 5);
  EXPECT_EQ(std::string(frame::StringText(s.string()), 5), std::string("ab\0cd", 5));
  EXPECT_EQ(frame::StringText(s.string())[5], '\0') << "content is NUL-terminated";
}

// A null source, empty text, zero length and negative length all give nil without calling
// REALBuildString.
TEST_F(StringUtilities, FromTextAndFromBytesGiveNilForEmptyInput) {
  EXPECT_EQ(frame::StringFromText(nullptr, 0), nullptr);
  EXPECT_EQ(frame::StringFromText("", 0), nullptr);
  EXPECT_EQ(frame::StringFromBytes(nullptr, 3, 0), nullptr);
  EXPECT_EQ(frame::StringFromBytes("abc", 0, 0), nullptr);
  EXPECT_EQ(frame::StringFromBytes("abc", -1, 0), nullptr);
  EXPECT_EQ(host.CallCount(rbhost::Service::REALBuildString), 0) << "nothing is built for empty input";
}

TEST_F(StringUtilities, FromBytesKeepsZeroBytesAndTagsEncoding) {
  rbhost::Value s = rbhost::Value::AdoptString(frame::StringFromBytes("ab\0cd", 5, 0xFFFF));
  ASSERT_FALSE(s.IsNil());
  EXPECT_EQ(host.Text(s), std::string("ab\0cd", 5));
  EXPECT_EQ(host.Encoding(s.string()), 0xFFFFu);
  // The built string comes back holding exactly one reference, which the caller owns and which
  // AdoptString takes.
  EXPECT_EQ(host.RefCount(s.string()), 1) << "the new string's one reference is the caller's";
}

TEST_F(StringUtilities, FromTextTakesBytesBeforeTheNul) {
  rbhost::Value s = rbhost::Value::AdoptString(frame::StringFromText("hello", 0));
  EXPECT_EQ(host.Text(s), "hello");
  EXPECT_EQ(host.Encoding(s.string()), 0u);
}

// When REALBuildString answers nil, both builders return nil and never go on to set an encoding on
// it.
TEST_F(StringUtilities, NilFromHostSetsNoEncoding) {
  Host nilHost;  // a host whose REALBuildString answers nil
  rbtest::WatchLedger(nilHost);
  nilHost.SetPolicy(rbhost::ServicePolicy().AnswerNil(rbhost::Service::REALBuildString));
  EXPECT_EQ(frame::StringFromText("hello", 0), nullptr);
  EXPECT_EQ(frame::StringFromBytes("hello", 5, 0), nullptr);
  EXPECT_EQ(nilHost.CallCount(rbhost::Service::REALSetStringEncoding), 0);
}

}  // namespace
