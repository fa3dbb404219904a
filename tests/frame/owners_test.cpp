// The frame's Win32 owners, run in this program: each leaves GetLastError as
// it was when it closes what it holds, and a scratch buffer moves its block.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>

#include "host_refs.h"
#include "host_test.h"
#include "win32_owners.h"

namespace {

// The value arm sets; any other value after the scope means a close changed the last error.
constexpr DWORD kSentinel = 0xdeadbeef;

// `Scope` makes an owner, calls `arm` (which sets the sentinel as last
// error) once what it owns is ready, and ends the owner's life.
using Scope = std::function<void(const std::function<void()>& arm)>;

::testing::AssertionResult KeepsLastError(const Scope& scope) {
  // Stays false if the scope returned before arming, for example through a failed ASSERT inside
  // the lambda.
  bool armed = false;
  scope([&armed] {
    armed = true;
    SetLastError(kSentinel);
  });
  // Read at once, after the owner's destructor has run and before anything else can touch the last
  // error.
  const DWORD after = GetLastError();
  if (!armed) return ::testing::AssertionFailure() << "the owner was never made";
  if (after == kSentinel) return ::testing::AssertionSuccess();
  char text[80];
  std::snprintf(text, sizeof text, "last error 0x%lx after the close, expected 0x%lx", after, kSentinel);
  return ::testing::AssertionFailure() << text;
}

// GetTempPathA's result already ends in a backslash, so the name is appended directly.
std::string TempName(const char* name) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + name;
}

TEST(Owners, ClosingWhatTheyOwnLeavesTheLastError) {
  const std::string path = TempName("owners_test.tmp");
  // Share mode 0 and CREATE_ALWAYS give each case a fresh, exclusive file.
  // FILE_FLAG_DELETE_ON_CLOSE removes it when the owner closes the handle.
  const auto makeFile = [&path] {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  };
  const struct {
    const char* what;
    Scope scope;
  } cases[] = {
      {"a handle", [](const auto& arm) {
         frame::UniqueHandle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
         ASSERT_TRUE(event);
         arm();
       }},
      {"a file", [&](const auto& arm) {
         frame::UniqueFile file(makeFile());
         ASSERT_TRUE(file);
         arm();
       }},
      {"a mapped view",
       [&](const auto& arm) {
         frame::UniqueFile file(makeFile());
         ASSERT_TRUE(file);
         DWORD written = 0;
         // Five bytes are written first because an empty file cannot be mapped.
         ASSERT_TRUE(WriteFile(file.get(), "bytes", 5, &written, nullptr));
         frame::UniqueHandle mapping(CreateFileMappingA(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
         ASSERT_TRUE(mapping);
         // Owners are destroyed in reverse order, so the view is unmapped before the mapping and
         // the file are closed.
         frame::UniqueMappedView view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 5));
         ASSERT_TRUE(view);
         arm();
       }},
      {"a registry key",
       [](const auto& arm) {
         frame::UniqueHKey key;
         // put() hands the owner's slot to RegOpenKeyExA as its out parameter.
         ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, key.put()), ERROR_SUCCESS);
         arm();
       }},
      {"a predefined key, never closed", [](const auto& arm) {
         // Owning a predefined root key must still leave the last error untouched, even though the
         // test name says it is never closed.
         frame::UniqueHKey key(HKEY_CURRENT_USER);
         arm();
       }},
      {"a scratch buffer", [](const auto& arm) {
         frame::ScratchBuffer<char> buffer(4096);
         ASSERT_TRUE(buffer);
         arm();
       }},
      {"a process and its thread",
       [](const auto& arm) {
         char system[MAX_PATH];
         ASSERT_NE(GetSystemDirectoryA(system, MAX_PATH), 0u);
         // CreateProcessA may write into the command line, hence the mutable std::string buffer.
         std::string line = std::string("\"") + system + "\\cmd.exe\" /c exit";
         STARTUPINFOA startup{};
         startup.cb = sizeof startup;
         frame::UniqueProcessInformation process;
         ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                                    &startup, &process.info));
         // Waits up to ten seconds so the child has exited before the owner closes both the
         // process and thread handles.
         WaitForSingleObject(process.info.hProcess, 10000);
         arm();
       }},
  };
  // Each case runs through the same check, with its label attached to any failure.
  for (const auto& c : cases) EXPECT_TRUE(KeepsLastError(c.scope)) << c.what;
}

// A COM object whose Release, like any server's code, changes the last error.
struct ReleaseSetsLastError : IUnknown {
  // Starts at 1 for the reference the ComPtr takes over through put().
  ULONG references = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  // Changes the last error, as a real server's Release might, so the owner must restore it.
  ULONG STDMETHODCALLTYPE Release() override {
    SetLastError(ERROR_ACCESS_DENIED);
    return --references;
  }
};

TEST(Owners, ComReleaseKeepsTheLastError) {
  ReleaseSetsLastError object;
  EXPECT_TRUE(KeepsLastError([&](const auto& arm) {
    frame::ComPtr<IUnknown> pointer;
    *pointer.put() = &object;
    arm();
  }));
  EXPECT_EQ(object.references, 0u) << "released once";
}

TEST(Owners, ScratchBufferMovesItsBlock) {
  frame::ScratchBuffer<int> first(16);
  ASSERT_TRUE(first);
  int* const block = first.get();
  frame::ScratchBuffer<int> second(std::move(first));
  // A moved-from buffer tests false, and the block pointer travels to the target on both
  // construction and assignment.
  EXPECT_FALSE(first);
  EXPECT_EQ(second.get(), block);
  frame::ScratchBuffer<int> third(8);
  third = std::move(second);
  EXPECT_EQ(third.get(), block);
  EXPECT_FALSE(second);
  // A count of size_t max elements overflows the byte size, and the buffer must come out null
  // rather than undersized.
  EXPECT_FALSE(frame::ScratchBuffer<char>(static_cast<size_t>(-1))) << "a size that overflows gives null";
}

class HostRefs : public ::testing::Test {
 protected:
  // Points the frame's resolver at this host so that frame references reach it. TearDown clears it
  // again so no later test uses a stale resolver.
  void SetUp() override {
    rbtest::WatchLedger(host);
    frame::g_resolver = rbhost::Host::Resolver();
  }
  void TearDown() override {
    EXPECT_TRUE(rbtest::LedgerBalanced(host));
    frame::g_resolver = nullptr;
  }
  rbhost::Host host;
};

// The reference given back in HostStringRef's destructor must keep the sentinel. TearDown's ledger
// check shows it really was released.
TEST_F(HostRefs, GivingBackAReferenceKeepsTheLastError) {
  EXPECT_TRUE(KeepsLastError([&](const auto& arm) {
    frame::HostStringRef s(host.NewString("held"));
    arm();
  }));
}

}  // namespace
