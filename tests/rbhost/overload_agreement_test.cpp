// Our host and the BASIC interpreter choose among overloads by one rule: the
// same form for a call that fits two equally or fits one only by an object's
// class, and the same refusal for a call that fits none.
#include <string>

#include "interpreter.h"
#include "host_test.h"

namespace {

using rbhost::Value;

struct OverloadCase {
  const char* name;
  const char* arguments;  // as the program writes them; `g` is a Gadget, `f` a FolderItem
  const char* method;
  int chosen;             // the form that answers, 0 when the call is refused
};

const OverloadCase kCases[] = {
    {"TwoIntegersFitBothFormsEqually", "1, 2", "Pick", 1},
    {"TwoDoublesFitBothFormsEqually", "1.5, 2.5", "Pick", 1},
    {"IntegerAndDoubleFitTheFirstExactly", "1, 2.5", "Pick", 1},
    {"DoubleAndIntegerFitTheSecondExactly", "1.5, 2", "Pick", 2},
    {"AFolderItemIsNoGadget", "f", "Which", 2},
    {"AGadgetIsNoFolderItem", "g", "Which", 1},
    {"NilFitsBothObjectForms", "Nil", "Which", 1},
    {"AStringFitsNoNumber", "\"1\", 2", "Pick", 0},
    {"TooFewArguments", "1", "Pick", 0},
    {"AnIntegerIsNoObject", "3", "Which", 0},
};

class OverloadAgreement : public ::testing::TestWithParam<OverloadCase> {
 protected:
  void SetUp() override {
    rbtest::WatchLedger(host);
    ASSERT_TRUE(rbtest::LoadPlugin(host, "overload_plugin.dll"));
  }
  void TearDown() override { EXPECT_TRUE(rbtest::LedgerBalanced(host)); }

  // The arguments as the host takes them.
  std::vector<Value> HostArguments(const std::string& text, Value gadget, Value folder) {
    if (text == "1, 2") return {Value::Integer(1), Value::Integer(2)};
    if (text == "1.5, 2.5") return {Value::Double(1.5), Value::Double(2.5)};
    if (text == "1, 2.5") return {Value::Integer(1), Value::Double(2.5)};
    if (text == "1.5, 2") return {Value::Double(1.5), Value::Integer(2)};
    if (text == "f") return {folder};
    if (text == "g") return {gadget};
    if (text == "Nil") return {Value::NilObject()};
    if (text == "\"1\", 2") return {Value::AdoptString(host.NewString("1")), Value::Integer(2)};
    if (text == "1") return {Value::Integer(1)};
    if (text == "3") return {Value::Integer(3)};
    ADD_FAILURE() << "no host arguments for " << text;
    return {};
  }

  rbhost::Host host;
};

TEST_P(OverloadAgreement, HostAndInterpreterChooseTheSameForm) {
  const OverloadCase& c = GetParam();

  Value result;
  std::string hostError;
  bool hostCalled;
  {
    Value gadget = Value::AdoptObject(host.NewInstance("Gadget"));
    Value folder = Value::AdoptObject(host.NewFolderItem("C:\\x.txt"));
    hostCalled = host.TryCallGlobal(c.method, HostArguments(c.arguments, gadget, folder), &result, &hostError);
  }

  std::string program = std::string("Dim g As New Gadget\nDim f As FolderItem = GetFolderItem(\"C:\\x.txt\")\nPrint ") +
                        c.method + "(" + c.arguments + ")";
  std::string output;
  std::string programError;
  basic::RunProgram(host, program, [&output](const std::string& line) { output += line; }, &programError);

  if (c.chosen == 0) {
    EXPECT_FALSE(hostCalled) << "the host called form " << result.integer();
    EXPECT_FALSE(programError.empty()) << "the program printed " << output;
  } else {
    ASSERT_TRUE(hostCalled) << hostError;
    EXPECT_EQ(result.integer(), c.chosen);
    EXPECT_EQ(programError, "");
    EXPECT_EQ(output, std::to_string(c.chosen));
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, OverloadAgreement, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
