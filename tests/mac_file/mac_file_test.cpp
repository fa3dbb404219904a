// mac_file_plugin through our host: what it registers under which host
// version, the fixed answers of its inert entries, and launching a program
// of ours that records how it was started.
#include <windows.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host_test.h"

namespace {

using rbhost::Host;
using rbhost::Registration;
using rbhost::Value;

const char* const kFolderItemDeclarations[] = {
    "CreatorApp as FolderItem",
    "CreatorApp(creatorCode as String) as FolderItem",
    "IconFromTC(maxDepth as Integer, typeCode as String, creatorCode as String) as Picture",
    "IconFromTC(maxDepth as Integer, typeCode as String, creatorCode as String, size as integer) as Picture",
    "OpenWithApp(app as FolderItem, inFront as Boolean) as Boolean",
    "IsOnRemoteVolume as Boolean",
    "IsEjectableVolume as Boolean",
    "GetFileFlags as Integer",
    "SetFileFlags(flags as Integer) as Integer",
    "GetFolderFlags as Integer",
    "SetFolderFlags(flags as Integer) as Integer",
    "GetFileAttribute as Integer",
    "IsFileOpen as Boolean",
    "IsResourceForkOpen as Boolean",
    "VolGetFolderItemID(createFileIDs as Boolean) as Integer",
    "ZPXLaunch(inFront as Boolean) as boolean",
    "FinderLabel as integer",
    "Comment as String",
};

const char* const kGlobalDeclarations[] = {
    "VolResolveID(vRefNum as Integer, id as Integer) as FolderItem",
    "VolResolveID(volume as FolderItem, id as Integer) as FolderItem",
    "NewVolumeFolderitem(vRefNum as Integer) as FolderItem",
    "NewFolderItem(vRefNum as Integer, parID as Integer, name as String) as FolderItem",
};

const char kLaunchDeclaration[] = "Launch(inFront as Boolean)";

// The record registered under exactly this declaration, or null.
const MethodRecord* RecordOf(const Host& host, const std::string& declaration) {
  for (const rbhost::Member& m : host.Members().All()) {
    if (m.method && m.method->declaration && m.method->declaration == declaration) return m.method;
  }
  return nullptr;
}

rbhost::Declaration Parse(const std::string& text) {
  auto d = rbhost::ParseDeclaration(text);
  EXPECT_TRUE(d.has_value()) << text;
  return d.value_or(rbhost::Declaration{});
}

// --- Registration ---

// Names of what was registered, in order: "extension:<n methods>" or the
// global method's declaration.
std::vector<std::string> RegistrationSummary(const Host& host) {
  std::vector<std::string> summary;
  for (const auto& r : host.Registrations()) {
    if (r.kind == Registration::Kind::GlobalMethod) {
      summary.push_back(r.methodRecord->declaration);
    } else {
      summary.push_back(std::string(r.kind == Registration::Kind::Class ? "class " : "extension ") +
                        r.classRecord->name + ":" + std::to_string(r.classRecord->methodCount));
    }
  }
  return summary;
}

struct VersionCase {
  const char* name;
  double version;
  bool withheld;  // the host has no "REALGetRBVersion" at all
  bool getsLaunch;
};

const VersionCase kVersionCases[] = {
    {"v4_0", 4.0, false, true},          {"v4_5", 4.5, false, false},    {"v5_0", 5.0, false, false},
    {"v99_0", 99.0, false, false},       {"v100_0", 100.0, false, true}, {"v4_4999", 4.4999, false, true},
    {"NaN", std::numeric_limits<double>::quiet_NaN(), false, false}, {"NoVersionService", 5.0, true, true},
};

class VersionRule : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionRule, RegistersTheFolderItemMethodsThenLaunchWhenDueThenTheGlobals) {
  const VersionCase& c = GetParam();
  Host host;
  rbtest::WatchLedger(host);
  host.SetRBVersion(c.version);
  if (c.withheld) host.SetPolicy(rbhost::ServicePolicy().Withhold(rbhost::Service::REALGetRBVersion));
  ASSERT_TRUE(rbtest::LoadPlugin(host, "mac_file_plugin.dll"));

  std::vector<std::string> expected = {"extension folderitem:18"};
  if (c.getsLaunch) expected.push_back("extension folderitem:1");
  for (const char* d : kGlobalDeclarations) expected.push_back(d);
  EXPECT_EQ(RegistrationSummary(host), expected);

  std::vector<std::string> lookups = {"RegisterPluginVersion", "REALenterMovies", "PluginRegisterClassExtension",
                                      "REALGetRBVersion", "PluginRegisterMethod"};
  EXPECT_EQ(host.Lookups(), lookups);
  EXPECT_EQ(host.CallCount(rbhost::Service::REALenterMovies), 1);
  EXPECT_EQ(host.CallCount(rbhost::Service::REALGetRBVersion), c.withheld ? 0 : 1);
  EXPECT_EQ(RecordOf(host, kLaunchDeclaration) != nullptr, c.getsLaunch);
  EXPECT_TRUE(rbtest::LedgerBalanced(host));
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionRule, ::testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

class MacFileTest : public rbtest::PluginTest {
 protected:
  MacFileTest() : PluginTest("mac_file_plugin.dll") {}
};

TEST_F(MacFileTest, DeclarationsAreSpelledAsDocumentedAndOnlyTheTwoPropertiesAssign) {
  ASSERT_GE(host.Registrations().size(), 1u);
  const ClassRecord* extension = host.Registrations()[0].classRecord;
  ASSERT_EQ(extension->methodCount, 18);
  for (int i = 0; i < 18; ++i) {
    const MethodRecord& m = extension->methods[i];
    EXPECT_STREQ(m.declaration, kFolderItemDeclarations[i]) << "method " << i;
    const bool assignable = i == 16 || i == 17;
    EXPECT_EQ(m.setter != nullptr, assignable) << m.declaration;
  }
  EXPECT_EQ(extension->propertyCount, 0);
  EXPECT_EQ(extension->eventCount, 0);
  EXPECT_EQ(extension->constructor, nullptr);
  EXPECT_EQ(extension->destructor, nullptr);
}

// --- Inert entries ---

enum class Answer { Nil, False, Integer };
struct InertCase {
  const char* declaration;
  bool global;
  Answer answer;
  int32_t value;
};

const InertCase kInertCases[] = {
    {kFolderItemDeclarations[0], false, Answer::Nil, 0},       {kFolderItemDeclarations[1], false, Answer::Nil, 0},
    {kFolderItemDeclarations[2], false, Answer::Nil, 0},       {kFolderItemDeclarations[3], false, Answer::Nil, 0},
    {kFolderItemDeclarations[4], false, Answer::False, 0},     {kFolderItemDeclarations[5], false, Answer::False, 0},
    {kFolderItemDeclarations[6], false, Answer::False, 0},     {kFolderItemDeclarations[7], false, Answer::Integer, -1},
    {kFolderItemDeclarations[8], false, Answer::Integer, -1},  {kFolderItemDeclarations[9], false, Answer::Integer, -1},
    {kFolderItemDeclarations[10], false, Answer::Integer, -1}, {kFolderItemDeclarations[11], false, Answer::Integer, -1},
    {kFolderItemDeclarations[12], false, Answer::False, 0},    {kFolderItemDeclarations[13], false, Answer::False, 0},
    {kFolderItemDeclarations[14], false, Answer::Integer, 0},  {kFolderItemDeclarations[16], false, Answer::Integer, 0},
    {kFolderItemDeclarations[17], false, Answer::Nil, 0},      {kGlobalDeclarations[0], true, Answer::Nil, 0},
    {kGlobalDeclarations[1], true, Answer::Nil, 0},            {kGlobalDeclarations[2], true, Answer::Nil, 0},
    {kGlobalDeclarations[3], true, Answer::Nil, 0},
};

// Three sets of arguments for any declaration: nil and zero; odd values
// (extremes, bytes that are not text, a real folder item); and empty ones.
std::vector<Value> ArgumentsFor(Host& host, const rbhost::Declaration& d, int set, HostObject item) {
  std::vector<Value> args;
  for (const auto& p : d.parameters) {
    switch (p.type) {
      case rbhost::BasicType::Integer:
        args.push_back(Value::Integer(set == 0 ? 0 : set == 1 ? INT_MIN : -1));
        break;
      case rbhost::BasicType::Boolean:
        args.push_back(Value::Boolean(set != 0));
        break;
      case rbhost::BasicType::String:
        args.push_back(set == 0   ? Value::NilString()
                       : set == 1 ? Value::AdoptString(host.NewString(std::string("\xFF\0\x01", 3)))
                                  : Value::AdoptString(host.NewString("")));
        break;
      default:
        args.push_back(set == 1 ? Value::RetainObject(item) : Value::NilObject());
        break;
    }
  }
  return args;
}

TEST_F(MacFileTest, InertEntriesGiveTheirFixedAnswerForAnyArgumentsAndCallNothing) {
  Value item = Value::AdoptObject(host.NewFolderItem("C:\\windows\\notepad.exe"));
  for (const InertCase& c : kInertCases) {
    const MethodRecord* record = RecordOf(host, c.declaration);
    ASSERT_NE(record, nullptr) << c.declaration;
    const rbhost::Declaration d = Parse(c.declaration);
    for (int set = 0; set < 3; ++set) {
      SCOPED_TRACE(std::string(c.declaration) + ", argument set " + std::to_string(set));
      std::vector<Value> args = ArgumentsFor(host, d, set, item.object());
      HostObject self = (c.global || set == 0) ? nullptr : item.object();
      const int callsBefore = host.TotalServiceCalls();
      Value r = host.Invoke(record->function, d, self, c.global, args);
      EXPECT_EQ(host.TotalServiceCalls(), callsBefore) << "an inert entry called the host";
      switch (c.answer) {
        case Answer::Nil: EXPECT_TRUE(r.IsNil()); break;
        case Answer::False: EXPECT_FALSE(r.boolean()); break;
        case Answer::Integer: EXPECT_EQ(r.integer(), c.value); break;
      }
    }
  }
}

TEST_F(MacFileTest, SettersChangeNothing) {
  Value item = Value::AdoptObject(host.NewFolderItem("C:\\windows\\notepad.exe"));
  for (int32_t flags : {0, 1, INT_MAX, INT_MIN}) {
    EXPECT_EQ(host.Call(item.object(), "SetFileFlags", {Value::Integer(flags)}).integer(), -1);
    EXPECT_EQ(host.Call(item.object(), "SetFolderFlags", {Value::Integer(flags)}).integer(), -1);
  }
  EXPECT_EQ(host.Call(item.object(), "GetFileFlags").integer(), -1);
  EXPECT_EQ(host.Call(item.object(), "GetFolderFlags").integer(), -1);

  host.Set(item.object(), "FinderLabel", Value::Integer(7));
  EXPECT_EQ(host.Get(item.object(), "FinderLabel").integer(), 0);
  Value comment = Value::AdoptString(host.NewString("a comment"));
  host.Set(item.object(), "Comment", comment);
  host.Set(item.object(), "Comment", Value::NilString());
  EXPECT_TRUE(host.Get(item.object(), "Comment").IsNil());
  EXPECT_EQ(host.RefCount(comment.string()), 1) << "the assigned string is neither kept nor released";
}

// --- Launching ---

// A copy of our recorder program at `path`; it writes "<path>.ran" when run.
class Recorder {
 public:
  explicit Recorder(std::string path) : path_(std::move(path)) {
    copied_ = CopyFileA((Host::ProgramFolder() + "\\launch_recorder.exe").c_str(), path_.c_str(), FALSE) != 0;
  }
  bool copied() const { return copied_; }
  const std::string& path() const { return path_; }
  std::string RecordPath() const { return path_ + ".ran"; }
  bool Ran() const { return rbcheck::FileExists(RecordPath()); }
  // Waits up to `ms` for the record; its text ("" when it never came).
  std::string WaitForRecord(DWORD ms = 15000) const {
    for (DWORD waited = 0; !Ran() && waited < ms; waited += 50) Sleep(50);
    // Then until the program has let go of its image, so the folder can go.
    for (int i = 0; i < 100; ++i) {
      HANDLE h = CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        break;
      }
      Sleep(50);
    }
    return rbcheck::ReadFile(RecordPath());
  }
  void Forget() const { DeleteFileA(RecordPath().c_str()); }

 private:
  std::string path_;
  bool copied_ = false;
};

class LaunchTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    rbtest::WatchLedger(host);
    host.SetRBVersion(4.0);  // so that Launch is there too
    ASSERT_TRUE(rbtest::LoadPlugin(host, "mac_file_plugin.dll"));
  }
  void TearDown() override { EXPECT_TRUE(rbtest::LedgerBalanced(host)); }

  // ZPXLaunch's number as the host's word holds it.
  int32_t ZPXLaunchNumber(HostObject item, bool inFront) {
    const MethodRecord* record = RecordOf(host, "ZPXLaunch(inFront as Boolean) as boolean");
    EXPECT_NE(record, nullptr);
    if (!record) return INT_MIN;
    return host.Invoke(record->function, Parse("ZPXLaunch(inFront as Boolean) as Integer"), item, false,
                       {Value::Boolean(inFront)})
        .integer();
  }

  Host host;
};

TEST_P(LaunchTest, ZPXLaunchStartsTheProgramHiddenWhateverInFrontSays) {
  rbcheck::ScratchFolder scratch("mac-file-launch");
  Recorder program(scratch.File("recorder.exe"));
  ASSERT_TRUE(program.copied());
  Value item = Value::AdoptObject(host.NewFolderItem(program.path()));
  const int32_t started = ZPXLaunchNumber(item.object(), GetParam());
  EXPECT_GT(started, 31) << "WinExec's answer";
  EXPECT_EQ(program.WaitForRecord(), "0") << "ran with SW_HIDE";
  EXPECT_EQ(host.CallCount(rbhost::Service::REALUnlockString), 1) << "the path is released";
}

TEST_P(LaunchTest, LaunchStartsTheProgramHiddenToo) {
  rbcheck::ScratchFolder scratch("mac-file-launch");
  Recorder program(scratch.File("recorder.exe"));
  ASSERT_TRUE(program.copied());
  Value item = Value::AdoptObject(host.NewFolderItem(program.path()));
  Value none = host.Call(item.object(), "Launch", {Value::Boolean(GetParam())});
  EXPECT_EQ(none.type(), rbhost::BasicType::None);
  EXPECT_EQ(program.WaitForRecord(), "0");
}

INSTANTIATE_TEST_SUITE_P(InFront, LaunchTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "InFront" : "Behind"); });

class LaunchPathTest : public LaunchTest {};

// Unquoted, "<scratch>\My App\recorder.exe" reads as the program
// "<scratch>\My" with an argument, and Windows finds "<scratch>\My.exe".
TEST_F(LaunchPathTest, APathWithABlankStartsThatProgramNotTheDecoy) {
  rbcheck::ScratchFolder scratch("mac-file-blank");
  ASSERT_TRUE(CreateDirectoryA(scratch.File("My App").c_str(), nullptr));
  Recorder program(scratch.File("My App\\recorder.exe"));
  Recorder decoy(scratch.File("My.exe"));
  ASSERT_TRUE(program.copied() && decoy.copied());

  // The trap is real: the unquoted path starts the decoy.
  ASSERT_GT(WinExec(program.path().c_str(), SW_HIDE), 31u);
  ASSERT_EQ(decoy.WaitForRecord(), "0") << "the unquoted reading did not land on the decoy";
  ASSERT_FALSE(program.Ran());
  decoy.Forget();

  for (const char* method : {"ZPXLaunch", "Launch"}) {
    SCOPED_TRACE(method);
    Value item = Value::AdoptObject(host.NewFolderItem(program.path()));
    host.Call(item.object(), method, {Value::Boolean(true)});
    EXPECT_EQ(program.WaitForRecord(), "0");
    Sleep(300);
    EXPECT_FALSE(decoy.Ran()) << "the decoy was started";
    program.Forget();
    decoy.Forget();
  }
}

TEST_F(LaunchPathTest, AMissingProgramGivesWinExecsErrorAndReleasesThePath) {
  rbcheck::ScratchFolder scratch("mac-file-missing");
  Value item = Value::AdoptObject(host.NewFolderItem(scratch.File("absent.exe")));
  const int32_t result = ZPXLaunchNumber(item.object(), true);
  EXPECT_GE(result, 0);
  EXPECT_LE(result, 31);
  EXPECT_EQ(host.CallCount(rbhost::Service::REALUnlockString), 1);
}

// Without a path there is nothing to start: -1, and no string to release.
struct NoPathCase {
  const char* name;
  bool withhold;  // no "REALpathFromFolderItem" at all, else it answers nil
};

class NoPath : public ::testing::TestWithParam<NoPathCase> {};

TEST_P(NoPath, ZPXLaunchAnswersMinusOneAndStartsNothing) {
  rbcheck::ScratchFolder scratch("mac-file-nopath");
  Recorder program(scratch.File("recorder.exe"));
  ASSERT_TRUE(program.copied());
  Host host;
  rbtest::WatchLedger(host);
  host.SetRBVersion(4.0);
  if (GetParam().withhold) {
    host.SetPolicy(rbhost::ServicePolicy().Withhold(rbhost::Service::REALpathFromFolderItem));
  } else {
    host.SetPolicy(rbhost::ServicePolicy().AnswerNil(rbhost::Service::REALpathFromFolderItem));
  }
  ASSERT_TRUE(rbtest::LoadPlugin(host, "mac_file_plugin.dll"));
  const MethodRecord* record = RecordOf(host, "ZPXLaunch(inFront as Boolean) as boolean");
  ASSERT_NE(record, nullptr);
  {
    Value item = Value::AdoptObject(host.NewFolderItem(program.path()));
    Value r = host.Invoke(record->function, Parse("ZPXLaunch(inFront as Boolean) as Integer"), item.object(),
                          false, {Value::Boolean(true)});
    EXPECT_EQ(r.integer(), -1);
    host.Call(item.object(), "Launch", {Value::Boolean(true)});
  }
  Sleep(500);
  EXPECT_FALSE(program.Ran()) << "something was started";
  EXPECT_EQ(host.CallCount(rbhost::Service::REALUnlockString), 0);
  EXPECT_TRUE(rbtest::LedgerBalanced(host));
}

const NoPathCase kNoPathCases[] = {{"PathIsNil", false}, {"NoPathService", true}};
INSTANTIATE_TEST_SUITE_P(Hosts, NoPath, ::testing::ValuesIn(kNoPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
