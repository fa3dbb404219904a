// Test support: our host wired to GoogleTest, so that every ledger violation
// fails the running test and every test can end with the ledger balanced.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "host.h"

namespace rbtest {

// Ledger violations of `host` become failures of the running test.
void WatchLedger(rbhost::Host& host);

// Success when nothing is held on any live string or object.
::testing::AssertionResult LedgerBalanced(const rbhost::Host& host);

// Loads `dll` (from the tests' own folder), failing the test if it cannot.
::testing::AssertionResult LoadPlugin(rbhost::Host& host, const std::string& dll);

// A size or offset of plug-in data as the build lays it out: the i686
// deliverable's byte-exact one, or the x86_64 test build's natural one.
constexpr int32_t Layout(int32_t i686, int32_t x86_64) { return sizeof(void*) == 4 ? i686 : x86_64; }

// A test that loads one plug-in into a fresh host and ends with its ledger
// checked.
class PluginTest : public ::testing::Test {
 protected:
  explicit PluginTest(std::string dll) : dll_(std::move(dll)) {}
  void SetUp() override {
    WatchLedger(host);
    ASSERT_TRUE(LoadPlugin(host, dll_));
  }
  void TearDown() override { EXPECT_TRUE(LedgerBalanced(host)); }

  rbhost::Host host;
  std::string dll_;
};

// A folder of its own under the temporary folder, removed with everything in
// it when the owner goes away.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name);
  ~ScratchFolder();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

// Removes `path` below `root` with every key under it; stops at a subkey
// that cannot be removed rather than trying it for ever.
void DeleteRegistryTree(HKEY root, const std::string& path);

// Whole contents of a file, or "" when it cannot be read.
std::string ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// Handles this process holds, counted through the system's handle table
// (GetProcessHandleCount is a stub under Wine).
int ProcessHandleCount();

// The handle count at Start(); Expect() fails the test when it has changed.
// Start() first lets GoogleTest open the handles its first trace on a
// thread keeps.
class HandleBaseline {
 public:
  void Start() {
    { SCOPED_TRACE(""); }
    start_ = ProcessHandleCount();
  }
  void Expect(const char* what) const { EXPECT_EQ(ProcessHandleCount(), start_) << "handles held " << what; }

 private:
  int start_ = 0;
};

}  // namespace rbtest
