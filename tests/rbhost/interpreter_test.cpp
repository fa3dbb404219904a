// The BASIC interpreter, run in-process against sample_plugin.dll and
// sysinfo_plugin.dll; every case ends with the host's ledger balanced.
#include <windows.h>

#include <string>

#include "evaluator.h"
#include "host_test.h"

namespace {

struct ProgramCase {
  const char* name;
  const char* program;
  const char* output;  // every Print line, each ended by "\n"
  const char* error;   // "LINE:COLUMN: message" (a prefix of it), or null
};

std::ostream& operator<<(std::ostream& os, const ProgramCase& c) { return os << c.name; }

class InterpreterTest : public ::testing::TestWithParam<ProgramCase> {
 protected:
  void SetUp() override {
    rbtest::WatchLedger(host);
    ASSERT_TRUE(rbtest::LoadPlugin(host, "sample_plugin.dll"));
    ASSERT_TRUE(rbtest::LoadPlugin(host, "sysinfo_plugin.dll"));
  }
  void TearDown() override { EXPECT_TRUE(rbtest::LedgerBalanced(host)); }

  // Runs the program; returns its output, and its error in `error`.
  std::string Run(const std::string& program, std::string* error) {
    std::string out;
    error->clear();
    basic::RunProgram(host, program, [&out](const std::string& line) { out += line + "\n"; }, error);
    return out;
  }

  rbhost::Host host;
};

const ProgramCase kRunning[] = {
    {"Arithmetic", "Print 1 + 2 * 3, 7 / 2, 7 Mod 3, -7 Mod 3, (1 + 2) * 3\nPrint 2147483647 + 1, 0.5 + 1, 10 - 2.5",
     "7\t3.5\t1\t-1\t9\n-2147483648\t1.5\t7.5\n", nullptr},
    {"Strings", "Print \"a\" + \"b\", \"x\" & 1 & True & 2.5, \"say \"\"hi\"\"\", Len(\"abc\"), Len(\"\")",
     "ab\tx1True2.5\tsay \"hi\"\t3\t0\n", nullptr},
    {"StrAndVal", "Print Str(2.5), Str(-3), Str(1/3), Val(\" 42x\") + 1, Val(\"&hFF\"), Val(\"nothing\")",
     "2.5\t-3\t0.3333333\t43\t255\t0\n", nullptr},
    {"Comparisons", "Print 1 < 2, \"abc\" = \"ABC\", \"a\" < \"b\", 2 >= 2.5, True <> False, Nil Is Nil, 3 = 3.0",
     "True\tTrue\tTrue\tFalse\tTrue\tTrue\tTrue\n", nullptr},
    {"Logic", "Print True And False, True Or False, Not True, 6 And 3, 6 Or 3, Not 0", "False\tTrue\tFalse\t2\t7\t-1\n",
     nullptr},
    {"ShortCircuit", "Dim c As Counter\nIf c Is Nil Or c.Count = 0 Then Print \"nil\"\nIf c <> Nil And c.Count = 0 Then Print \"never\"",
     "nil\n", nullptr},
    {"Comments", "' a comment\n// another\nRem a third\nPrint 1 ' after\nPrint 2 // after", "1\n2\n", nullptr},
    {"IfChains",
     "For i As Integer = 1 To 4\n  If i = 1 Then\n    Print \"one\"\n  ElseIf i = 2 Then\n    Print \"two\"\n"
     "  Else\n    Print \"many\", i\n  End If\nNext\nIf False Then Print \"no\" Else Print \"yes\"",
     "one\ntwo\nmany\t3\nmany\t4\nyes\n", nullptr},
    {"ForLoops",
     "For i As Integer = 10 To 1 Step -4\n  Print i\nNext i\nDim d As Double\nFor d = 0 To 1 Step 0.5\n  Print d\nNext\n"
     "For i As Integer = 3 To 1\n  Print \"never\"\nNext\nPrint d",
     "10\n6\n2\n0\n0.5\n1\n1.5\n", nullptr},
    {"ScopesPerIteration", "For i As Integer = 1 To 2\n  Dim x As Integer = i * 10\n  Print x\nNext", "10\n20\n", nullptr},
    {"DimForms", "Dim a, b As Integer = 3\nDim s As String\nDim f As Boolean\nDim r As Double = 2\nPrint a, b, Len(s), f, r",
     "3\t3\t0\tFalse\t2\n", nullptr},
    {"Assignment", "Dim i As Integer\ni = 2.9\nDim d As Double = 1\nd = d / 4\nPrint i, d", "2\t0.25\n", nullptr},
    {"DirectFields",
     "Dim c As New Counter\nc.Count = 5\nc.Label = \"five\"\nc.Ratio = 0.25\nc.Flag = True\n"
     "Print c.Count, c.Label, c.Ratio, c.Flag, c.Doubled\nc.Label = \"\"\nPrint Len(c.Label)",
     "5\tfive\t0.25\tTrue\t10\n0\n", nullptr},
    {"SetterFunction", "Dim c As New Counter\nc.Total = 7\nPrint c.Total\nc.Total = -5\nPrint c.Total", "7\n0\n", nullptr},
    {"OverloadsByCount", "Dim c As New Counter\nc.Add\nc.Add 5\nc.Add(2, 3)\nc.Add(1)\nPrint c.Count", "13\n", nullptr},
    {"OverloadsByType", "Print Twice(21), Twice(\"ab\"), Twice(1.6)", "42\tabab\t2\n", nullptr},
    {"ResultsOfEachType",
     "Dim c As New Counter\nc.Label = \"n\"\nc.Add 4\nPrint c.Describe, c.Describe(), c.Mean(1, 2), c.Negate(False), Greeting",
     "n=4\tn=4\t1.5\tTrue\thello\n", nullptr},
    {"ObjectsInAndOut",
     "Dim c As Counter = NewCounter\nc.Add 3\nDim t As Counter = c.Twin\nt.Add 1\nPrint c.Count, t.Count, c.Twin.Twin.Count\n"
     "Print c.PathOf(GetFolderItem(\"C:\\windows\")), c Is t, c = c",
     "3\t4\t3\nC:\\windows\tFalse\tTrue\n", nullptr},
    {"FolderItems",
     "Dim f As FolderItem = GetFolderItem(\"C:\\windows\")\nPrint f.AbsolutePath, f.Exists, f.Name, f.Directory, f.Shout\n"
     "Print GetFolderItem(\"C:\\no such thing\").Exists",
     "C:\\windows\tTrue\twindows\tTrue\tC:\\WINDOWS\nFalse\n", nullptr},
    {"MemoryBlocks",
     "Dim m As MemoryBlock = MakeBlock(4)\nPrint m.Size, BlockSum(m), Len(m.StringValue(1, 3))\n"
     "Dim n As New MemoryBlock(3)\nPrint n.Size, BlockSum(n), NewMemoryBlock(0).Size",
     "4\t10\t3\n3\t0\t0\n", nullptr},
    {"Windows", "Dim w As New Window\nPrint w.HasHandle\nw.Tag = 7\nPrint w.Tag\nDim v As Window = New Window\nPrint v Is w",
     "1\n7\nFalse\n", nullptr},
    {"Superclass", "Dim e As RuntimeException = New SampleFailure\nPrint e Is Nil", "False\n", nullptr},
    {"SystemObject", "Dim s As String = System.Username\nPrint Len(s) > 0, System.OSName = System.OSName", "True\tTrue\n",
     nullptr},
    {"CaseInsensitive", "dim C as new counter\nc.ADD 2\nPRINT c.count", "2\n", nullptr},
};

const ProgramCase kFailing[] = {
    {"SyntaxError", "Print (1 + 2", "", "1:13: expected \")\", found the end of the line"},
    {"UnclosedString", "Print \"abc", "", "1:7: this string has no closing quote"},
    {"StrayCharacter", "Print 1 # 2", "", "1:9: unexpected \"#\""},
    {"NoEndIf", "If True Then\nPrint 1\n", "", "3:1: this If has no End If"},
    {"NoNext", "For i As Integer = 1 To 2\nPrint i\n", "", "3:1: this For has no Next"},
    {"NextMismatch", "For i As Integer = 1 To 2\nNext j", "", "2:6: Next j does not match For i"},
    {"KeywordAsName", "Dim Next As Integer", "", "1:5: \"Next\" is a keyword"},
    {"UnknownName", "Print 1\nPrint nothing", "1\n", "2:7: unknown name nothing"},
    {"UnknownMethod", "Frobnicate 1", "", "1:1: unknown method Frobnicate"},
    {"UnknownVariable", "x = 1", "", "1:1: unknown variable x (declare it with Dim)"},
    {"UnknownType", "Dim q As Gizmo", "", "1:10: unknown type Gizmo"},
    {"UnknownClass", "Dim q As Object = New Gizmo", "", "1:19: unknown class Gizmo"},
    {"UnknownMember", "Dim c As New Counter\nc.Nope", "", "2:3: a Counter has no member Nope"},
    {"AlreadyDeclared", "Dim a As Integer\nDim a As String", "", "2:5: a is already declared"},
    {"WrongCount", "Dim c As New Counter\nc.Add 1, 2, 3", "", "2:3: no form of Add takes 3 arguments"},
    {"WrongCountSingle", "Dim c As New Counter\nPrint c.Mean(1)", "", "2:9: Mean takes 2 arguments, not 1"},
    {"WrongType", "Dim c As New Counter\nPrint c.Negate(1)", "",
     "2:9: argument 1 (b) of Negate must be a boolean, not an Integer"},
    {"WrongClass", "Dim c As New Counter\nPrint c.PathOf(c)", "",
     "2:9: argument 1 (f) of PathOf must be a folderitem, not a Counter"},
    {"WrongTypeOverloads", "Print Twice(True)", "", "1:7: no form of Twice takes (Boolean)"},
    {"BuiltinWrongType", "Print Len(3)", "", "1:7: argument 1 of Len must be a String, not an Integer"},
    {"MethodOnNil", "Dim c As Counter\nc.Add", "", "2:3: NilObjectException: Add called on Nil"},
    {"PropertyOnNil", "Dim c As Counter\nPrint c.Count", "", "2:9: NilObjectException: Count read on Nil"},
    {"AssignOnNil", "Dim c As Counter\nc.Count = 1", "", "2:3: NilObjectException: Count assigned on Nil"},
    {"MemberOfNumber", "Dim i As Integer\nPrint i.Size", "", "2:9: an Integer has no members"},
    {"TypeMismatch", "Dim i As Integer = \"x\"", "", "1:20: cannot assign a String to i, which is an Integer"},
    {"ObjectMismatch", "Dim f As FolderItem = New Counter", "", "1:23: TypeMismatchException: cannot assign a Counter to f, which is a FolderItem"},
    {"PropertyMismatch", "Dim c As New Counter\nc.Flag = 1", "", "2:10: cannot assign an Integer to Flag, which is a Boolean"},
    {"ReadOnly", "Dim c As New Counter\nc.Doubled = 3", "", "2:3: Doubled is read-only"},
    {"HostReadOnly", "Dim m As New MemoryBlock(2)\nm.Size = 3", "", "2:3: Size is read-only"},
    {"NoResult", "Dim c As New Counter\nDim i As Integer = c.Add", "", "2:22: Add does not return a value"},
    {"IfNeedsBoolean", "If 1 Then\nEnd If", "", "1:4: If needs a Boolean, not an Integer"},
    {"OperandTypes", "Print \"a\" + 1", "", "1:11: cannot apply \"+\" to a String and an Integer"},
    {"ModByZero", "Print 1 Mod 0", "", "1:9: Mod by zero"},
    {"StepZero", "For i As Integer = 1 To 2 Step 0\nNext", "", "1:32: Step 0 would never end the loop"},
    {"StepHuge", "For i As Integer = 1 To 2 Step 1e300\nNext", "", "1:32: an Integer loop takes a whole Step"},
    {"PrintObject", "Print New Counter", "", "1:7: Print shows text, numbers and Booleans, not a Counter"},
    {"OutsideBlock", "Dim m As MemoryBlock = NewMemoryBlock(4)\nPrint m.StringValue(2, 3)", "",
     "2:9: StringValue(2, 3) lies outside the 4 bytes of this MemoryBlock"},
    {"NegativeBlock", "Dim m As MemoryBlock = NewMemoryBlock(-1)", "", "1:24: a MemoryBlock cannot have a negative size"},
    {"HugeBlock", "Dim m As New MemoryBlock(2000000000)", "", "1:14: a MemoryBlock of 2000000000 bytes is too large"},
    {"IntegerRange", "Dim i As Integer = 1e10", "", "1:20: 10000000000 is out of the Integer range"},
    {"VariableCalled", "Dim i As Integer\ni 3", "", "2:1: i is a variable, not a method"},
    {"NewFolderItem", "Dim f As New FolderItem", "", "1:14: a FolderItem comes from GetFolderItem(path), not New"},
    {"ErrorReleasesObjects", "Dim c As New Counter\nc.Label = \"kept\"\nDim m As New MemoryBlock(8)\nPrint Len(3)", "",
     "4:7: argument 1 of Len must be"},
};

TEST_P(InterpreterTest, Runs) {
  const ProgramCase& c = GetParam();
  std::string error;
  std::string out = Run(c.program, &error);
  EXPECT_EQ(c.output, out);
  if (c.error) {
    EXPECT_EQ(0u, error.rfind(c.error, 0)) << "expected an error starting \"" << c.error << "\", got \"" << error << "\"";
  } else {
    EXPECT_EQ("", error);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, InterpreterTest, ::testing::ValuesIn(kRunning),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Errors, InterpreterTest, ::testing::ValuesIn(kFailing),
                         [](const auto& info) { return std::string(info.param.name); });

// Programs that would exhaust the stack or memory are stopped with an error.
class InterpreterLimitsTest : public InterpreterTest {};

TEST_F(InterpreterLimitsTest, DeepNestingIsAnError) {
  std::string error;
  Run("Print " + std::string(2000, '(') + "1" + std::string(2000, ')'), &error);
  EXPECT_NE(std::string::npos, error.find("nested too deeply")) << error;
  std::string chain = "Print 1";
  for (int i = 0; i < 5000; ++i) chain += " + 1";
  Run(chain, &error);
  EXPECT_NE(std::string::npos, error.find("nested too deeply")) << error;
  std::string ifs;
  for (int i = 0; i < 300; ++i) ifs += "If True Then\n";
  Run(ifs, &error);
  EXPECT_NE(std::string::npos, error.find("nested too deeply")) << error;
}

TEST_F(InterpreterLimitsTest, GrowingStringIsStopped) {
  std::string error;
  Run("Dim s As String = \"x\"\nFor i As Integer = 1 To 40\n  s = s + s\nNext", &error);
  EXPECT_EQ(0u, error.rfind("3:9: the string would be longer than", 0)) << error;
}

TEST_F(InterpreterLimitsTest, UsernameMatchesWindows) {
  char name[256];
  DWORD size = sizeof name;
  ASSERT_TRUE(GetUserNameA(name, &size));
  std::string error;
  EXPECT_EQ(std::string(name) + "\n", Run("Print System.Username", &error));
  EXPECT_EQ("", error);
}

}  // namespace
