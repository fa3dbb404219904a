// shortcut_plugin through our host: shortcuts written by the shell's own link
// object and read back through it, the refusals, COM left to the host, and
// the start-up check on a normal load and on one without static initialisers.
#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "debug_output.h"
#include "fake_shell_link.h"
#include "host_test.h"
#include "win32_owners.h"

namespace {

using rbhost::Host;
using rbhost::Value;

// The results CreateLinkFile gives: saved, not saved, and no link object could be made.
constexpr int32_t kSaved = 0;
constexpr int32_t kNotSaved = -17030;
constexpr int32_t kNoLinkObject = -17031;

const char kDeclaration[] = "CreateLinkFile( fromPath as string, toPath as string) as Integer";
// The exact debug output expected when the plug-in's start-up check finds its static data unbuilt.
const char kStartupMessage[] = "[Quorvin] Error: Globals did not get instantiated as expected.\n";

// Widens byte by byte, which holds only for ASCII text; every name in these tests is ASCII.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The target stored in the shortcut file at `linkPath`, read through the
// shell's link object; on failure a text that says which step failed.
std::string ReadLinkTarget(const std::string& linkPath) {
  // ComPtr releases the interface on every return path.
  frame::ComPtr<IShellLinkA> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.put_void())))
    return "<no link object>";
  frame::ComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.put_void()))) return "<no persist-file interface>";
  if (FAILED(file->Load(Wide(linkPath).c_str(), STGM_READ))) return "<Load failed>";
  char target[MAX_PATH];
  // The buffer is filled with a non-zero byte first, so a GetPath that writes nothing fails the
  // NUL check below instead of looking like an empty path.
  memset(target, 0xBE, sizeof target);
  HRESULT hr = link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
  // Only S_OK is accepted, so S_FALSE is also reported with its value.
  if (hr != S_OK) return "<GetPath answered " + std::to_string(hr) + ">";
  if (memchr(target, '\0', sizeof target) == nullptr) return "<GetPath left no NUL>";
  return target;
}

Value Text(Host& host, const std::string& s) { return Value::AdoptString(host.NewString(s)); }

int32_t CallCreateLinkFile(Host& host, const Value& from, const Value& to) {
  return host.CallGlobal("CreateLinkFile", {from, to}).integer();
}

// One call of CreateLinkFile on a thread of its own.
struct ThreadCall {
  Host* host;
  Value from, to;
  int32_t result = 0;
};
DWORD WINAPI RunThreadCall(void* p) {
  auto* c = static_cast<ThreadCall*>(p);
  // The result is written before the thread ends and is read only after the wait on it.
  c->result = CallCreateLinkFile(*c->host, c->from, c->to);
  return 0;
}

class ShortcutTest : public rbtest::PluginTest {
 protected:
  ShortcutTest() : PluginTest("shortcut_plugin.dll") {}
  int32_t CreateLink(const std::string& from, const std::string& to) {
    return CallCreateLinkFile(host, Text(host, from), Text(host, to));
  }
};

TEST_F(ShortcutTest, RegistersTheOneGlobalMethod) {
  // The plug-in registers exactly one thing.
  ASSERT_EQ(host.Registrations().size(), 1u);
  const auto& r = host.Registrations()[0];
  EXPECT_EQ(r.kind, rbhost::Registration::Kind::GlobalMethod);
  EXPECT_STREQ(r.methodRecord->declaration, kDeclaration);
  EXPECT_EQ(r.methodRecord->setter, nullptr);
  std::vector<std::string> lookups = {"RegisterPluginVersion", "PluginRegisterMethod"};
  // At load only these two host services are looked up, in this order.
  EXPECT_EQ(host.Lookups(), lookups);
}

// --- Through the shell's real link object ---

TEST_F(ShortcutTest, ShortcutToAnExistingFileResolvesToIt) {
  rbcheck::ScratchFolder scratch("shortcut-roundtrip");
  const std::string target = scratch.File("target.txt");
  ASSERT_TRUE(rbcheck::WriteFile(target, "x"));
  // The name has a blank and the usual extension.
  const std::string link = scratch.File("to target.lnk");
  EXPECT_EQ(CreateLink(target, link), kSaved);
  EXPECT_EQ(ReadLinkTarget(link), target);
}

TEST_F(ShortcutTest, TheShortcutIsWrittenUnderExactlyTheGivenName) {
  rbcheck::ScratchFolder scratch("shortcut-noext");
  const std::string target = scratch.File("target.txt");
  ASSERT_TRUE(rbcheck::WriteFile(target, "x"));
  // The name has no extension, so the plug-in must not add one.
  const std::string link = scratch.File("plain");
  EXPECT_EQ(CreateLink(target, link), kSaved);
  EXPECT_TRUE(rbcheck::FileExists(link));
  EXPECT_FALSE(rbcheck::FileExists(link + ".lnk")) << "an extension was added";
  EXPECT_EQ(ReadLinkTarget(link), target);
}

TEST_F(ShortcutTest, RefusedNamesWriteNothing) {
  rbcheck::ScratchFolder scratch("shortcut-refused");
  const std::string target = scratch.File("target.txt");
  ASSERT_TRUE(rbcheck::WriteFile(target, "x"));
  struct Case {
    const char* what;
    std::string toPath;
  };
  const Case cases[] = {
      {"a folder that does not exist", scratch.File("absent\\x.lnk")},
      {"a name longer than MAX_PATH", scratch.File(std::string(300, 'n') + ".lnk")},
      {"no name at all", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CreateLink(target, c.toPath), kNotSaved);
    // An empty path cannot be checked for existence, so the check is skipped.
    if (!c.toPath.empty()) {
      EXPECT_FALSE(rbcheck::FileExists(c.toPath));
    }
  }
  // The missing folder from the first case must not have been created.
  EXPECT_FALSE(rbcheck::FileExists(scratch.File("absent"))) << "a folder was made";
}

// COM is the host's: a thread the host never initialised has none.
TEST_F(ShortcutTest, AThreadWithoutComCannotMakeTheLinkObject) {
  rbcheck::ScratchFolder scratch("shortcut-nocom");
  const std::string link = scratch.File("x.lnk");
  // This thread never initialises COM, so the plug-in's CoCreateInstance on it fails and the call
  // gives kNoLinkObject.
  ThreadCall call{&host, Text(host, scratch.File("target.txt")), Text(host, link)};
  frame::UniqueHandle thread(CreateThread(nullptr, 0, RunThreadCall, &call, 0, nullptr));
  ASSERT_TRUE(thread);
  // A 10-second wait, so a hung call fails the test instead of blocking it.
  ASSERT_EQ(WaitForSingleObject(thread.get(), 10000), WAIT_OBJECT_0);
  EXPECT_EQ(call.result, kNoLinkObject);
  EXPECT_FALSE(rbcheck::FileExists(link));
}

// --- Through a stand-in link object that records what it is asked ---

TEST_F(ShortcutTest, ANameThatFitsTheWideBufferIsSavedAsGivenAndRemembered) {
  // Registered on the test thread, so the plug-in's call on this same thread gets a FakeShellLink
  // instead of the shell's object.
  rbtest::FakeShellLinkClass links({});
  ASSERT_TRUE(links.registered());
  // 259 characters and the NUL fill the buffer exactly.
  const std::string longest = "C:\\" + std::string(256, 'a');
  ASSERT_EQ(longest.size(), 259u);
  EXPECT_EQ(CreateLink("C:\\target.txt", longest), kSaved);
  ASSERT_EQ(links.links().size(), 1u);
  const rbtest::FakeShellLink& link = *links.links()[0];
  EXPECT_EQ(link.setPaths(), std::vector<std::string>{"C:\\target.txt"});
  ASSERT_EQ(link.saves().size(), 1u);
  // The whole 259-character name, widened, must reach Save untruncated.
  EXPECT_TRUE(link.saves()[0].fileName == Wide(longest)) << "saved under another name";
  EXPECT_EQ(link.saves()[0].remember, TRUE);
  // Every interface the plug-in took must have been released.
  EXPECT_EQ(link.references(), 0) << "an interface was not released";
}

TEST_F(ShortcutTest, ANameTooLongForTheWideBufferIsNeverHandedToSave) {
  rbtest::FakeShellLinkClass links({});
  ASSERT_TRUE(links.registered());
  // 3 + 257 = 260 characters, one more than fits with its NUL in a MAX_PATH buffer.
  const std::string tooLong = "C:\\" + std::string(257, 'a');
  EXPECT_EQ(CreateLink("C:\\target.txt", tooLong), kNotSaved);
  ASSERT_EQ(links.links().size(), 1u);
  // The link is still created; only Save is skipped.
  EXPECT_TRUE(links.links()[0]->saves().empty()) << "Save was called";
  EXPECT_EQ(links.links()[0]->references(), 0);
}

TEST_F(ShortcutTest, ALinkObjectThatFailsOrCannotSaveGivesMinus17030AndIsReleased) {
  struct Case {
    const char* what;
    rbtest::FakeLinkBehaviour behaviour;
    size_t saves;
  };
  const Case cases[] = {
      {"Save fails", {true, E_FAIL}, 1},
      {"no persist-file interface", {false, S_OK}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case registers its own factory and revokes it at the end of the iteration, so links()
    // starts empty each time.
    rbtest::FakeShellLinkClass links(c.behaviour);
    ASSERT_TRUE(links.registered());
    EXPECT_EQ(CreateLink("C:\\target.txt", "C:\\x.lnk"), kNotSaved);
    ASSERT_EQ(links.links().size(), 1u);
    EXPECT_EQ(links.links()[0]->saves().size(), c.saves);
    EXPECT_EQ(links.links()[0]->references(), 0) << "an interface was not released";
  }
}

TEST_F(ShortcutTest, NilStringsArePassedOnAsEmptyText) {
  rbtest::FakeShellLinkClass links({});
  ASSERT_TRUE(links.registered());
  // The fake's Save answers S_OK, so nil names still give kSaved.
  EXPECT_EQ(CallCreateLinkFile(host, Value::NilString(), Value::NilString()), kSaved);
  ASSERT_EQ(links.links().size(), 1u);
  // Nil reaches SetPath as "", not as a null pointer, which would be recorded as "(null)".
  EXPECT_EQ(links.links()[0]->setPaths(), std::vector<std::string>{""});
  ASSERT_EQ(links.links()[0]->saves().size(), 1u);
  // The name handed to Save is likewise empty rather than null.
  EXPECT_TRUE(links.links()[0]->saves()[0].fileName.empty());
}

// --- The start-up check ---

struct LoadCase {
  const char* name;
  const char* dll;
  bool staticInitialisersRun;
};

class StartupCheck : public ::testing::TestWithParam<LoadCase> {};

TEST_P(StartupCheck, SaysSoOnlyWhenStaticDataWasNotBuiltAndWorksEitherWay) {
  const LoadCase& c = GetParam();
  // The watch starts before the load, so a message from the start-up check is caught.
  rbtest::DebugOutputWatch watch;
  Host host;
  // The ledger watched from here must balance at the end, after the load and one call.
  rbtest::WatchLedger(host);
  ASSERT_TRUE(rbtest::LoadPlugin(host, c.dll));
  if (c.staticInitialisersRun) {
    // The streamed front() runs only when the expectation fails, that is, only when the list is
    // not empty.
    EXPECT_TRUE(watch.messages().empty()) << watch.messages().front();
  } else {
    EXPECT_EQ(watch.messages(), std::vector<std::string>{kStartupMessage});
  }
  // The method is registered even when the start-up check has complained.
  ASSERT_EQ(host.Registrations().size(), 1u) << "registration goes on";

  rbcheck::ScratchFolder scratch(std::string("shortcut-startup-") + c.name);
  const std::string target = scratch.File("target.txt");
  ASSERT_TRUE(rbcheck::WriteFile(target, "x"));
  EXPECT_EQ(CallCreateLinkFile(host, Text(host, target), Text(host, scratch.File("x.lnk"))), kSaved);
  EXPECT_EQ(ReadLinkTarget(scratch.File("x.lnk")), target);
  // The call must not print the message a second time, so the count stays at 0 or 1.
  EXPECT_EQ(watch.messages().size(), c.staticInitialisersRun ? 0u : 1u) << "the check ran again";
  EXPECT_TRUE(rbtest::LedgerBalanced(host));
}

const LoadCase kLoadCases[] = {
    {"Normal", "shortcut_plugin.dll", true},
    {"WithoutStaticInitialisers", "shortcut_noinit_plugin.dll", false},
};
INSTANTIATE_TEST_SUITE_P(Loads, StartupCheck, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
