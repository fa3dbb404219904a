// The benchmarks' Win32 call counter on counted_calls_fixture.dll, whose
// exports make a known set of calls, and on this program's own calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>

#include "win32_call_counter.h"

namespace calls = bench::win32_calls;

namespace {

using CountedWorkFunction = int (*)(int);
using FindFunction = void* (*)(const char*, const char*, DWORD*);
using MulDivFunction = int(WINAPI*)(int, int, int);

// One function's calls per single call of an export; HasCalls multiplies them by the number of
// times.
struct ExpectedCall {
  const char* dll;
  const char* function;
  uint64_t calls;
};

// What one CountedWork call makes, besides one atoi of the C runtime.
const ExpectedCall kCountedWork[] = {
    {"kernel32.dll", "GetTickCount", 2},     {"kernel32.dll", "GetCurrentProcessId", 1},
    {"kernel32.dll", "GetModuleHandleW", 1}, {"kernel32.dll", "GetProcAddress", 1},
    {"kernel32.dll", "MulDiv", 1},           {"user32.dll", "wsprintfA", 1},
};
// The sum of kCountedWork's counts: 2 + 1 + 1 + 1 + 1 + 1 = 7. The atoi call is counted as
// runtime, not here.
constexpr uint64_t kCountedWorkWin32 = 7;

// What one Find call makes.
const ExpectedCall kFind[] = {
    {"kernel32.dll", "SetLastError", 1},
    {"kernel32.dll", "GetModuleHandleA", 1},
    {"kernel32.dll", "GetProcAddress", 1},
    {"kernel32.dll", "GetLastError", 1},
};
// The sum of kFind's counts, one for each of its four functions.
constexpr uint64_t kFindWin32 = 4;

// `tally` holds exactly `times` times `expected` for `caller`'s Win32 calls:
// each function's count, and nothing else.
template <size_t N>
testing::AssertionResult HasCalls(const calls::Tally& tally, HMODULE caller, const ExpectedCall (&expected)[N],
                                  uint64_t win32PerTime, uint64_t times) {
  // Collects every mismatch before failing, so one report shows all wrong counts, followed by the
  // whole tally.
  std::string wrong;
  for (const ExpectedCall& e : expected) {
    uint64_t got = tally.Calls(e.dll, e.function, caller);
    if (got != e.calls * times) {
      wrong += std::string(e.dll) + "!" + e.function + ": expected " + std::to_string(e.calls * times) + ", got " +
               std::to_string(got) + "\n";
    }
  }
  // The total check is what catches calls missing from `expected`. For kCountedWork with times 3,
  // GetTickCount must be 6 and the total 21; any extra function lifts the total above 21.
  if (tally.Win32(caller) != win32PerTime * times) {
    wrong += "Win32 total: expected " + std::to_string(win32PerTime * times) + ", got " +
             std::to_string(tally.Win32(caller)) + "\n";
  }
  if (wrong.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << wrong << "counted:\n" << tally.Describe();
}

class Win32CallCounterTest : public testing::Test {
 protected:
  // Loads the fixture once for the whole suite. A failure only leaves pointers null, and SetUp
  // reports it in every test.
  static void SetUpTestSuite() {
    fixture_ = LoadLibraryW(L"counted_calls_fixture.dll");
    if (!fixture_) return;
    countedWork_ = reinterpret_cast<CountedWorkFunction>(
        reinterpret_cast<void*>(GetProcAddress(fixture_, "CountedWork")));
    find_ = reinterpret_cast<FindFunction>(reinterpret_cast<void*>(GetProcAddress(fixture_, "Find")));
  }

  void SetUp() override {
    ASSERT_NE(fixture_, nullptr) << "counted_calls_fixture.dll not loaded, error " << GetLastError();
    ASSERT_NE(countedWork_, nullptr);
    ASSERT_NE(find_, nullptr);
    std::string error;
    // Attaches before each test, because some tests detach and the counter must be on again for
    // the next test.
    ASSERT_TRUE(calls::Attach(fixture_, &error)) << error;
  }

  // The calls of `times` CountedWork calls, each checked for its result.
  calls::Tally CountedWork(int times) {
    // Take gives a running tally, so the difference of two takes is just the calls made between
    // them.
    calls::Tally before = calls::Take();
    // Even values: MulDiv rounds halves away from zero.
    for (int i = 0; i < times; ++i) EXPECT_EQ(countedWork_(10 + 2 * i), (10 + 2 * i) * 3 / 2) << "call " << i;
    return calls::Take() - before;
  }

  static HMODULE fixture_;
  static CountedWorkFunction countedWork_;
  static FindFunction find_;
};

// Null until SetUpTestSuite fills them, which SetUp checks.
HMODULE Win32CallCounterTest::fixture_ = nullptr;
CountedWorkFunction Win32CallCounterTest::countedWork_ = nullptr;
FindFunction Win32CallCounterTest::find_ = nullptr;

TEST_F(Win32CallCounterTest, CountsEachWin32CallOfAnExportByFunction) {
  // Counts must grow in step: at 100 calls, GetTickCount is 200 and the Win32 total is 700.
  for (int times : {1, 3, 100}) {
    SCOPED_TRACE("CountedWork called " + std::to_string(times) + " times");
    EXPECT_TRUE(HasCalls(CountedWork(times), fixture_, kCountedWork, kCountedWorkWin32, times));
  }
}

TEST_F(Win32CallCounterTest, RuntimeCallsAreCountedApartFromWin32) {
  calls::Tally tally = CountedWork(2);
  // One atoi per CountedWork call, so two calls give 2.
  EXPECT_EQ(tally.Runtime(fixture_), 2u) << tally.Describe();
  bool sawAtoi = false;
  for (const calls::Count& c : tally.counts) {
    if (c.function == "atoi") {
      sawAtoi = true;
      EXPECT_EQ(c.kind, calls::Kind::kRuntime) << c.dll << "!atoi counted as Win32";
      EXPECT_EQ(c.calls, 2u);
    }
    // No Win32 entry may come from a C runtime DLL, whether it is an msvcr build or an
    // api-ms-win-crt forwarder.
    if (c.kind == calls::Kind::kWin32) {
      EXPECT_EQ(c.dll.find("msvcr"), std::string::npos) << c.dll << "!" << c.function << " counted as Win32";
      EXPECT_EQ(c.dll.find("api-ms-win-crt"), std::string::npos) << c.dll << "!" << c.function << " counted as Win32";
    }
  }
  EXPECT_TRUE(sawAtoi) << tally.Describe();
}

TEST_F(Win32CallCounterTest, FunctionsFoundAtRunTimeAreCountedThroughOneThunkEach) {
  DWORD error = 0;
  calls::Tally before = calls::Take();
  void* first = find_("kernel32.dll", "MulDiv", &error);
  void* second = find_("kernel32.dll", "MulDiv", &error);
  calls::Tally found = calls::Take() - before;
  // Two look-ups count twice the kFind set, 8 Win32 calls in all, yet must hand back the same
  // pointer.
  EXPECT_TRUE(HasCalls(found, fixture_, kFind, kFindWin32, 2));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second) << "a second look-up made a second thunk";

  before = calls::Take();
  // Calls through the pointer GetProcAddress gave count as the fixture's MulDiv calls: 6 * 7 / 2 =
  // 21 and -9 * 2 / 3 = -6.
  EXPECT_EQ(reinterpret_cast<MulDivFunction>(first)(6, 7, 2), 21);
  EXPECT_EQ(reinterpret_cast<MulDivFunction>(first)(-9, 2, 3), -6);
  calls::Tally called = calls::Take() - before;
  EXPECT_EQ(called.Calls("kernel32.dll", "MulDiv", fixture_), 2u) << called.Describe();
  EXPECT_EQ(called.Win32(fixture_), 2u) << called.Describe();
}

TEST_F(Win32CallCounterTest, LookUpsThatFindNothingOrAnotherDllAreLeftAlone) {
  struct Case {
    const char* dll;
    const char* name;
    bool found;
    // 0xdeadbeef is what Find stores with SetLastError before the look-up. Seeing it after a found
    // export shows the value was left untouched on success.
    DWORD error;  // what GetLastError says after the look-up
  } cases[] = {
      {"kernel32.dll", "NoSuchFunctionAnywhere", false, ERROR_PROC_NOT_FOUND},
      {"counted_calls_fixture.dll", "CountedWork", true, 0xdeadbeef},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dll) + "!" + c.name);
    DWORD error = 0;
    calls::Tally before = calls::Take();
    void* found = find_(c.dll, c.name, &error);
    calls::Tally tally = calls::Take() - before;
    EXPECT_EQ(found != nullptr, c.found);
    EXPECT_EQ(error, c.error) << "GetLastError after the look-up";
    // Whether or not anything is found, the look-up itself counts as one kFind set.
    EXPECT_TRUE(HasCalls(tally, fixture_, kFind, kFindWin32, 1));
    if (c.found) {
      // Not a Windows DLL: the real address, not a thunk.
      EXPECT_EQ(found, reinterpret_cast<void*>(countedWork_));
    }
  }
}

TEST_F(Win32CallCounterTest, ImportsOfRuntimeVariablesKeepTheirAddress) {
  // RuntimeFileMode reads _fmode through the fixture's data import, which must still point at the
  // runtime's variable.
  auto fileMode = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(fixture_, "RuntimeFileMode")));
  ASSERT_NE(fileMode, nullptr);
  int mode = _fmode;  // through the runtime's accessor, __p__fmode
  EXPECT_EQ(fileMode(), mode) << "the fixture's import of msvcrt's _fmode no longer leads to it";
}

// Two more attaches on top of SetUp's, yet 2 calls must still give exactly twice the counts.
TEST_F(Win32CallCounterTest, AttachingAgainDoesNotCountTwice) {
  std::string error;
  ASSERT_TRUE(calls::Attach(fixture_, &error)) << error;
  ASSERT_TRUE(calls::Attach(fixture_, &error)) << error;
  EXPECT_TRUE(HasCalls(CountedWork(2), fixture_, kCountedWork, kCountedWorkWin32, 2));
}

TEST_F(Win32CallCounterTest, DetachRestoresTheImportTableAndAttachCountsAgain) {
  calls::Detach(fixture_);
  // CountedWork still checks its results, so calls through the restored imports must work while
  // nothing is counted.
  calls::Tally detached = CountedWork(1);
  EXPECT_EQ(detached.Win32(fixture_), 0u) << detached.Describe();
  EXPECT_EQ(detached.Runtime(fixture_), 0u) << detached.Describe();
  std::string error;
  ASSERT_TRUE(calls::Attach(fixture_, &error)) << error;
  EXPECT_TRUE(HasCalls(CountedWork(1), fixture_, kCountedWork, kCountedWorkWin32, 1));
}

TEST_F(Win32CallCounterTest, CountsThisProgramsOwnCallsApartFromTheDlls) {
  // The test program's own module, attached alongside the fixture.
  HMODULE self = GetModuleHandleW(nullptr);
  std::string error;
  ASSERT_TRUE(calls::Attach(self, &error)) << error;
  calls::Tally before = calls::Take();
  DWORD tick = GetTickCount();
  DWORD process = GetCurrentProcessId();
  int fromDll = countedWork_(4);
  calls::Tally tally = calls::Take() - before;
  EXPECT_NE(tick + process, 0u);
  // countedWork_(4) gives 4 * 3 / 2 = 6.
  EXPECT_EQ(fromDll, 6);
  const ExpectedCall direct[] = {{"kernel32.dll", "GetTickCount", 1}, {"kernel32.dll", "GetCurrentProcessId", 1}};
  EXPECT_TRUE(HasCalls(tally, self, direct, 2, 1));
  EXPECT_TRUE(HasCalls(tally, fixture_, kCountedWork, kCountedWorkWin32, 1));
  // Win32 with no module totals every caller: 7 from the fixture plus this program's 2 makes 9.
  EXPECT_EQ(tally.Win32(), kCountedWorkWin32 + 2) << tally.Describe();
}

TEST_F(Win32CallCounterTest, TheCountersOwnCallsAreNotCounted) {
  HMODULE self = GetModuleHandleW(nullptr);
  std::string error;
  ASSERT_TRUE(calls::Attach(self, &error)) << error;
  // Resets first, so the Take at the end holds only what the counter's own work caused.
  calls::Reset();
  // Everything the counter does, with this program's imports counted:
  // taking, attaching (again, and anew after a detach), and a look-up that
  // makes a new thunk inside the fixture's GetProcAddress.
  calls::Take();
  ASSERT_TRUE(calls::Attach(self, &error)) << error;
  calls::Detach(fixture_);
  ASSERT_TRUE(calls::Attach(fixture_, &error)) << error;
  DWORD found = 0;
  ASSERT_NE(find_("kernel32.dll", "GetTickCount64", &found), nullptr);
  calls::Tally tally = calls::Take();
  // Zero for this program although the counter's steps ran with its imports attached; only the
  // fixture's Find is counted.
  EXPECT_EQ(tally.Win32(self), 0u) << tally.Describe();
  EXPECT_EQ(tally.Runtime(self), 0u) << tally.Describe();
  EXPECT_TRUE(HasCalls(tally, fixture_, kFind, kFindWin32, 1));
  // Counting is on: the next call of this program's own counts.
  GetCurrentProcessId();
  // Shows that the zeros above did not come from counting being off.
  EXPECT_EQ(calls::Take().Calls("kernel32.dll", "GetCurrentProcessId", self), 1u);
}

// One worker: 2000 CountedWork calls between `go` and `done`, so that what
// the fixture's runtime does as a thread starts and ends falls outside.
struct Worker {
  CountedWorkFunction work;
  // ready says the thread runs, go releases it, done follows its loop, and finish lets it return,
  // so thread start and exit fall outside the tally.
  HANDLE ready, go, done, finish;
  // Written only by its own thread and read after the thread has ended.
  int wrongResults;
};

DWORD WINAPI CountedWorkThread(void* parameter) {
  auto worker = static_cast<Worker*>(parameter);
  SetEvent(worker->ready);
  WaitForSingleObject(worker->go, INFINITE);
  for (int i = 0; i < 2000; ++i) {
    // CountedWork(2) must give 2 * 3 / 2 = 3.
    if (worker->work(2) != 3) ++worker->wrongResults;
  }
  SetEvent(worker->done);
  WaitForSingleObject(worker->finish, INFINITE);
  return 0;
}

TEST_F(Win32CallCounterTest, CallsOnSeveralThreadsAreAllCounted) {
  // Manual-reset events, so one SetEvent releases both threads and stays set.
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Worker workers[2];
  HANDLE threads[2], ready[2], done[2];
  for (int i = 0; i < 2; ++i) {
    ready[i] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    done[i] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    workers[i] = Worker{countedWork_, ready[i], go, done[i], finish, 0};
    threads[i] = CreateThread(nullptr, 0, CountedWorkThread, &workers[i], 0, nullptr);
    ASSERT_NE(threads[i], nullptr);
  }
  // Both threads must be waiting before the first Take.
  ASSERT_EQ(WaitForMultipleObjects(2, ready, TRUE, 60000), WAIT_OBJECT_0);
  calls::Tally before = calls::Take();
  SetEvent(go);
  ASSERT_EQ(WaitForMultipleObjects(2, done, TRUE, 60000), WAIT_OBJECT_0);
  // Taken before finish is set, so nothing the threads do on exit enters the tally.
  calls::Tally tally = calls::Take() - before;
  SetEvent(finish);
  ASSERT_EQ(WaitForMultipleObjects(2, threads, TRUE, 60000), WAIT_OBJECT_0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(workers[i].wrongResults, 0) << "worker " << i;
    CloseHandle(threads[i]);
    CloseHandle(ready[i]);
    CloseHandle(done[i]);
  }
  CloseHandle(go);
  CloseHandle(finish);
  // Two workers times 2000 calls gives 4000: for example GetTickCount 8000 and a Win32 total of
  // 28000.
  EXPECT_TRUE(HasCalls(tally, fixture_, kCountedWork, kCountedWorkWin32, 4000));
}

}  // namespace
