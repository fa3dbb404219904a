// resource_fork_plugin: six stream functions that report no stream on
// Windows, and the start-up check it runs.
#include <windows.h>

#include <climits>
#include <cstring>

#include "debug_output.h"
#include "host_test.h"

namespace {

using rbhost::BasicType;
using rbhost::Host;
using rbhost::Value;

// These are compared with strcmp, so spacing must match exactly, including the commas written with
// and without a following space.
const char* const kDeclarations[] = {
    "OpenRFStream(file as FolderItem, write as boolean) as integer",
    "GetRFStreamEOF(refnum as integer) as integer",
    "SetRFStreamEOF(refnum as integer,eof as integer)",
    "ReadFromRFStream(refnum as integer,bytes as integer) as string",
    "WriteToRFStream(refnum as integer, data as string, bytes as integer) as integer",
    "CloseRFStream(refnum as integer)",
};

// Reference numbers no stream ever had, and counts no stream could take.
const int32_t kOddNumbers[] = {0, 1, -1, 12345, INT_MIN, INT_MAX};

::testing::AssertionResult RegistersTheSixInOrder(const Host& host) {
  // This passes only with exactly six registrations, each a global method with a function and no
  // setter, whose declaration equals kDeclarations at the same index. The failure message names
  // the first mismatch.
  const auto& r = host.Registrations();
  if (r.size() != 6) return ::testing::AssertionFailure() << r.size() << " registrations, expected 6";
  for (size_t i = 0; i < r.size(); ++i) {
    if (r[i].kind != rbhost::Registration::Kind::GlobalMethod || !r[i].methodRecord) {
      return ::testing::AssertionFailure() << "registration " << i << " is not a global method";
    }
    const MethodRecord& m = *r[i].methodRecord;
    if (std::strcmp(m.declaration, kDeclarations[i]) != 0 || m.function == nullptr || m.setter != nullptr) {
      return ::testing::AssertionFailure() << "registration " << i << " is \"" << m.declaration << "\", expected \""
                                           << kDeclarations[i] << "\" with a function and no setter";
    }
  }
  return ::testing::AssertionSuccess();
}

// PluginTest is given the DLL name; the tests below use its host with that plug-in in it.
class ResourceFork : public rbtest::PluginTest {
 protected:
  ResourceFork() : PluginTest("resource_fork_plugin.dll") {}
};

TEST_F(ResourceFork, RegistersSixGlobalMethodsInOrder) {
  EXPECT_TRUE(RegistersTheSixInOrder(host));
  // While loading, the plug-in looks up only these two services, in this order.
  // PluginRegisterMethod is looked up once but called six times.
  const std::vector<std::string> atLoad = {"RegisterPluginVersion", "PluginRegisterMethod"};
  EXPECT_EQ(host.Lookups(), atLoad);
  EXPECT_EQ(host.CallCount(rbhost::Service::PluginRegisterMethod), 6);
}

TEST_F(ResourceFork, EveryStreamFunctionReportsNoStreamAndCallsNothing) {
  rbcheck::ScratchFolder scratch("resource_fork_test");
  const std::string file = scratch.File("data.bin");
  ASSERT_TRUE(rbcheck::WriteFile(file, "abc"));
  Value item = Value::AdoptObject(host.NewFolderItem(file));
  Value data = Value::AdoptString(host.NewString("xyz"));
  // These snapshots let the end checks show that no stream function looked up or called a host
  // service.
  const size_t lookups = host.Lookups().size();
  const int calls = host.TotalServiceCalls();

  // A real folder item and nil are each tried in read and write mode, which makes four calls, each
  // expected to give -1.
  for (const Value& f : {item, Value::NilObject()}) {
    for (bool write : {false, true}) {
      SCOPED_TRACE(std::string(f.IsNil() ? "nil" : "a file") + (write ? ", write" : ", read"));
      EXPECT_EQ(host.CallGlobal("OpenRFStream", {f, Value::Boolean(write)}).integer(), -1);
    }
  }
  // For each number there is one EOF query and 2 data values × 4 byte counts = 8 writes.
  // SetRFStreamEOF and CloseRFStream return nothing (BasicType::None).
  for (int32_t n : kOddNumbers) {
    SCOPED_TRACE(n);
    EXPECT_EQ(host.CallGlobal("GetRFStreamEOF", {Value::Integer(n)}).integer(), -1);
    for (const Value& d : {data, Value::NilString()}) {
      for (int32_t bytes : {0, 3, -1, INT_MAX}) {
        EXPECT_EQ(host.CallGlobal("WriteToRFStream", {Value::Integer(n), d, Value::Integer(bytes)}).integer(), -1)
            << "bytes " << bytes;
      }
    }
    EXPECT_EQ(host.CallGlobal("SetRFStreamEOF", {Value::Integer(n), Value::Integer(n)}).type(), BasicType::None);
    EXPECT_EQ(host.CallGlobal("CloseRFStream", {Value::Integer(n)}).type(), BasicType::None);
  }

  EXPECT_EQ(host.TotalServiceCalls(), calls) << "no host service was called";
  EXPECT_EQ(host.Lookups().size(), lookups) << "no host service was looked up";
  // A count of 1 means only the test's own reference remains, so the plug-in kept neither
  // argument.
  EXPECT_EQ(host.RefCount(data.string()), 1) << "the data string is not kept";
  EXPECT_EQ(host.RefCount(item.object()), 1) << "the folder item is not kept";
  EXPECT_EQ(rbcheck::ReadFile(file), "abc") << "the file is not touched";
}

TEST_F(ResourceFork, ReadGivesANewEmptyStringWhateverIsAsked) {
  for (int32_t refnum : kOddNumbers) {
    for (int32_t bytes : kOddNumbers) {
      SCOPED_TRACE("refnum " + std::to_string(refnum) + ", bytes " + std::to_string(bytes));
      // Counting REALBuildString on each call shows that each read builds exactly one string,
      // across 6 × 6 = 36 combinations.
      const int built = host.CallCount(rbhost::Service::REALBuildString);
      Value v = host.CallGlobal("ReadFromRFStream", {Value::Integer(refnum), Value::Integer(bytes)});
      ASSERT_FALSE(v.IsNil()) << "an empty string, not nil";
      EXPECT_EQ(host.Text(v), "");
      EXPECT_EQ(host.RefCount(v.string()), 1) << "the caller's reference only";
      EXPECT_EQ(host.CallCount(rbhost::Service::REALBuildString), built + 1);
    }
  }
  // Two identical calls must still give two distinct string objects.
  Value a = host.CallGlobal("ReadFromRFStream", {Value::Integer(0), Value::Integer(1)});
  Value b = host.CallGlobal("ReadFromRFStream", {Value::Integer(0), Value::Integer(1)});
  EXPECT_NE(a.string(), b.string()) << "each call builds its own";
}

TEST(ResourceForkWithoutStrings, ReadGivesNilWhenTheHostBuildsNone) {
  // A fresh Host is used for each case, so the Withhold and AnswerNil policies never mix. Both
  // cases must give nil and leave the ledger balanced.
  for (const char* how : {"withheld", "nil"}) {
    SCOPED_TRACE(how);
    Host host;
    // The ledger is watched before loading, so LedgerBalanced covers everything from loading on.
    rbtest::WatchLedger(host);
    if (std::strcmp(how, "withheld") == 0) {
      host.SetPolicy(rbhost::ServicePolicy().Withhold(rbhost::Service::REALBuildString));
    } else {
      host.SetPolicy(rbhost::ServicePolicy().AnswerNil(rbhost::Service::REALBuildString));
    }
    ASSERT_TRUE(rbtest::LoadPlugin(host, "resource_fork_plugin.dll"));
    EXPECT_TRUE(host.CallGlobal("ReadFromRFStream", {Value::Integer(0), Value::Integer(16)}).IsNil());
    EXPECT_TRUE(rbtest::LedgerBalanced(host));
  }
}

TEST(ResourceForkStartup, NormalLoadIsSilent) {
  rbtest::DebugOutputWatch watch;
  Host host;
  rbtest::WatchLedger(host);
  ASSERT_TRUE(rbtest::LoadPlugin(host, "resource_fork_plugin.dll"));
  // gtest streams the message only on failure, so front() is reached only when messages is not
  // empty.
  EXPECT_TRUE(watch.messages().empty()) << watch.messages().front();
  EXPECT_TRUE(RegistersTheSixInOrder(host));
  EXPECT_TRUE(rbtest::LedgerBalanced(host));
}

TEST(ResourceForkStartup, LoadWithoutStaticInitialisersSaysSoOnceAndRegisters) {
  rbtest::DebugOutputWatch watch;
  Host host;
  rbtest::WatchLedger(host);
  // This plug-in build loads without its static initialisers. It must print exactly one debug
  // message and still register the same six methods.
  ASSERT_TRUE(rbtest::LoadPlugin(host, "resource_fork_noinit_plugin.dll"));
  ASSERT_EQ(watch.messages().size(), 1u);
  EXPECT_EQ(watch.messages()[0], "[Quorvin] Error: Globals did not get instantiated as expected.\n");
  EXPECT_TRUE(RegistersTheSixInOrder(host));
  // The functions work as after a normal load.
  EXPECT_EQ(host.CallGlobal("OpenRFStream", {Value::NilObject(), Value::Boolean(true)}).integer(), -1);
  Value v = host.CallGlobal("ReadFromRFStream", {Value::Integer(0), Value::Integer(8)});
  EXPECT_FALSE(v.IsNil());
  EXPECT_EQ(host.Text(v), "");
  // v is reset so that its string reference is given back before the count and ledger checks.
  v = Value();
  EXPECT_EQ(watch.messages().size(), 1u) << "said once only";
  EXPECT_TRUE(rbtest::LedgerBalanced(host));
}

}  // namespace
