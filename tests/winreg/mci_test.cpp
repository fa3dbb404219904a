// WindowsMCIZPX against Wine's real winmm. Expected texts come from winmm in
// the test itself; the codes chosen are ones Wine has (or lacks) messages for.
#include <windows.h>
#include <mmsystem.h>

#include <string>

#include "host_test.h"

namespace {

using rbhost::Value;

constexpr int32_t kUnrecognizedCommand = MCIERR_UNRECOGNIZED_COMMAND;  // 261, has a message
constexpr int32_t kInternal = MCIERR_INTERNAL;                         // 277, has a message
constexpr int32_t kCodeWithoutMessage = MCIERR_BASE + 2;               // 258, no message in Wine

// What winmm says for `code`, or nothing.
bool SystemMessage(int32_t code, std::string* text) {
  // mciGetErrorStringA returns FALSE when winmm has no text for the code. In that case the
  // function returns before touching `text`.
  char buffer[1024] = {};
  if (!mciGetErrorStringA(static_cast<MCIERROR>(code), buffer, sizeof buffer)) return false;
  *text = buffer;
  return true;
}

// Each test gets a fresh WindowsMCIZPX instance in `mci`. At teardown, the process handle count is
// compared against a baseline taken at the end of SetUp.
class Mci : public rbtest::PluginTest {
 protected:
  Mci() : PluginTest("winreg_plugin.dll") {}
  void SetUp() override {
    PluginTest::SetUp();
    mci = Value::AdoptObject(host.NewInstance("WindowsMCIZPX"));
    // MCI loads its drivers on first use and keeps them.
    char text[64];
    // One command is sent before the baseline is taken, so the driver handles MCI keeps are
    // already counted. The teardown check then sees only what the plug-in leaves open.
    mciSendStringA("sysinfo all quantity", text, sizeof text, nullptr);
    handles_.Start();
  }
  void TearDown() override {
    // This runs while `mci` is still alive, so any handle the object holds between runs counts
    // against the baseline too.
    handles_.Expect("after Run");
    mci = Value();
    PluginTest::TearDown();
  }
  rbtest::HandleBaseline handles_;
  void Command(const char* text) {
    // A null pointer sets Command to a nil string, not an empty one; the nil-command test relies
    // on this.
    host.Set(mci.object(), "Command", text ? Value::AdoptString(host.NewString(text)) : Value::NilString());
  }
  void Run() { host.Call(mci.object(), "Run"); }
  Value Field(const char* name) { return host.Get(mci.object(), name); }

  // Errorstring is the system's message for `code`, or nil when it has none.
  ::testing::AssertionResult ErrorStringFor(int32_t code) {
    Value e = Field("Errorstring");
    // The expected text comes from winmm itself, so the comparison does not depend on the message
    // wording or language.
    std::string expected;
    // When winmm has no text for the code, the plug-in must answer nil. Any non-nil value, even an
    // empty one, fails.
    if (!SystemMessage(code, &expected)) {
      if (e.IsNil()) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "code " << code << " has no message, got \"" << host.Text(e) << "\"";
    }
    if (e.IsNil()) return ::testing::AssertionFailure() << "nil message for code " << code;
    if (host.Text(e) != expected) {
      return ::testing::AssertionFailure() << "\"" << host.Text(e) << "\" for code " << code << ", expected \""
                                           << expected << "\"";
    }
    return ::testing::AssertionSuccess();
  }

  Value mci;
};

// This guards the premise of the other tests: if winmm's set of messages changes, the failure
// shows up here rather than as a puzzling mismatch elsewhere.
TEST_F(Mci, ChosenCodesAreTheOnesWineHasMessagesFor) {
  std::string text;
  EXPECT_TRUE(SystemMessage(kUnrecognizedCommand, &text));
  EXPECT_TRUE(SystemMessage(kInternal, &text));
  EXPECT_FALSE(SystemMessage(kCodeWithoutMessage, &text));
}

TEST_F(Mci, ANilCommandSendsNothingAndClearsEverything) {
  // An error code is set first, and a command is then run, so that Errorstring and Result are both
  // non-nil. The nil command then has something to clear.
  host.Set(mci.object(), "Errorcode", Value::Integer(kUnrecognizedCommand));
  ASSERT_FALSE(Field("Errorstring").IsNil());
  Command("sysinfo all quantity");
  Run();
  ASSERT_FALSE(Field("Result").IsNil());

  // Run with a nil Command must reset Errorcode to 0 and set both strings to nil.
  Command(nullptr);
  Run();
  EXPECT_EQ(Field("Errorcode").integer(), 0);
  EXPECT_TRUE(Field("Result").IsNil());
  EXPECT_TRUE(Field("Errorstring").IsNil());
}

TEST_F(Mci, ACommandWithAnAnswerGivesItsTextAndTheMessageForItsCode) {
  char expected[1024] = {};
  // The expected text comes from a direct call just beforehand, so it matches whatever this
  // machine reports.
  ASSERT_EQ(mciSendStringA("sysinfo all quantity", expected, sizeof expected, nullptr), 0u);
  Command("sysinfo all quantity");
  Run();
  EXPECT_EQ(Field("Errorcode").integer(), 0);
  Value result = Field("Result");
  EXPECT_EQ(host.Text(result), expected);
  EXPECT_EQ(host.Encoding(result.string()), 0u);
  EXPECT_TRUE(ErrorStringFor(0)) << "the message is asked for code 0 too";
}

TEST_F(Mci, ACommandThatAnswersNoTextGivesANilResult) {
  // This command succeeds without writing any answer text, and the plug-in must turn that empty
  // answer into nil.
  Command("close all");
  Run();
  EXPECT_EQ(Field("Errorcode").integer(), 0);
  EXPECT_TRUE(Field("Result").IsNil());
}

TEST_F(Mci, AnUnknownCommandGivesItsCodeAndMessage) {
  Command("rbtest nonsense");
  Run();
  EXPECT_EQ(Field("Errorcode").integer(), kUnrecognizedCommand);
  EXPECT_TRUE(Field("Result").IsNil());
  EXPECT_TRUE(ErrorStringFor(kUnrecognizedCommand));
}

TEST_F(Mci, EachRunReleasesWhatTheLastOneLeft) {
  Command("rbtest nonsense");
  Run();
  Value firstMessage = Field("Errorstring");
  ASSERT_FALSE(firstMessage.IsNil());
  // A count of 2 means the field holds the string and `firstMessage` holds it too. Once the next
  // Run replaces the field, the count must drop to 1.
  ASSERT_EQ(host.RefCount(firstMessage.string()), 2) << "the field's reference and ours";

  Command("sysinfo all quantity");
  Run();
  Value firstResult = Field("Result");
  ASSERT_FALSE(firstResult.IsNil());
  EXPECT_EQ(host.RefCount(firstMessage.string()), 1) << "the old message was released";

  // Running the same command again must build a new Result string and release the old one, even
  // though the text is equal.
  Run();
  EXPECT_EQ(host.RefCount(firstResult.string()), 1) << "the old result was released";
  EXPECT_NE(Field("Result").string(), firstResult.string());
  EXPECT_EQ(host.Text(Field("Command")), "sysinfo all quantity") << "Command keeps its value";
}

TEST_F(Mci, AssigningErrorcodeLooksUpItsMessageAndLeavesResultAlone) {
  Command("sysinfo all quantity");
  Run();
  Value result = Field("Result");
  ASSERT_FALSE(result.IsNil());

  // The codes cover two with messages, one without, and then 0. Each assignment must refresh
  // Errorstring and release the previous one, while leaving the very same Result string in place.
  for (int32_t code : {kInternal, kUnrecognizedCommand, kCodeWithoutMessage, 0}) {
    SCOPED_TRACE(code);
    Value before = Field("Errorstring");
    host.Set(mci.object(), "Errorcode", Value::Integer(code));
    EXPECT_EQ(Field("Errorcode").integer(), code);
    EXPECT_TRUE(ErrorStringFor(code));
    EXPECT_EQ(Field("Result").string(), result.string());
    if (!before.IsNil()) {
      EXPECT_EQ(host.RefCount(before.string()), 1) << "the old message was released";
    }
  }
}

}  // namespace
