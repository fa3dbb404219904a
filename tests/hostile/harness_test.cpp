// The harness against a plug-in with known faults: the sweep names each
// faulty member and only those, and the resource snapshots see a handle and
// memory that are never given back.
#include <algorithm>

#include "resources.h"
#include "sweep.h"

namespace hostile {

// These two set up this binary: the faulty test plug-in, with a default Sandbox.
const char* const kPluginDll = "faulty_probe_plugin.dll";
Sandbox MakeSandbox(rbhost::Host&, Fixtures&) { return Sandbox(); }

namespace {

// An empty `what` always matches, since find of an empty string answers 0. An empty text therefore
// asks whether any failure names the member at all.
bool Mentions(const std::vector<std::string>& failures, const std::string& member, const std::string& what) {
  return std::any_of(failures.begin(), failures.end(), [&](const std::string& f) {
    return f.find(member) != std::string::npos && f.find(what) != std::string::npos;
  });
}

class Harness : public ::testing::Test {
 protected:
  void SetUp() override {
    // Host violations are dropped here, so each fault shows only as a sweep failure.
    host.SetViolationHandler([](const std::string&) {});  // the sweep reports them itself
    ASSERT_TRUE(rbtest::LoadPlugin(host, kPluginDll));
  }
  const Member* Find(const std::vector<Member>& members, const char* name) {
    for (const auto& m : members) {
      if (m.Is("Faulty", name)) return &m;
    }
    return nullptr;
  }
  rbhost::Host host;
};

TEST_F(Harness, SweepNamesEachFaultyMemberAndNoOther) {
  SweepReport report;
  {
    // Fixtures live in this block, so they are destroyed before the report is checked.
    Fixtures fixtures(host, "rbharness");
    Sandbox sandbox;
    report = Sweep(host, fixtures, sandbox, Discover(host, host.Registrations()), Conditions());
  }
  const auto& f = report.failures;
  EXPECT_TRUE(Mentions(f, "Faulty.Keep", "released that is not held")) << "a kept, unreferenced argument";
  EXPECT_TRUE(Mentions(f, "Faulty.Leak", "the ledger went from")) << "a dropped string";
  EXPECT_TRUE(Mentions(f, "Faulty.WrongType", "not a Faulty")) << "a result of the wrong class";
  EXPECT_TRUE(Mentions(f, "Faulty.Scribble", "HeapValidate")) << "a damaged heap";
  // Scribble is the last record. A HeapValidate failure that does not name it would blame the heap
  // damage on an earlier member.
  const bool heapBlamedEarly = std::any_of(f.begin(), f.end(), [](const std::string& s) {
    return s.find("HeapValidate") != std::string::npos && s.find("Scribble") == std::string::npos;
  });
  EXPECT_FALSE(heapBlamedEarly) << "heap damage blamed on a member before Scribble";
  EXPECT_FALSE(Mentions(f, "Faulty.Fine", "")) << "Fine has no fault";
  // HoldHandle's open events must not show up as sweep failures; only the snapshots below see
  // them.
  EXPECT_FALSE(Mentions(f, "Faulty.HoldHandle", "")) << "handles are the flatness loop's business";
}

TEST_F(Harness, SnapshotsSeeHandlesAndMemoryThatStayHeld) {
  constexpr int kCalls = 300;
  Fixtures fixtures(host, "rbharness");
  Sandbox sandbox;
  const std::vector<Member> members = Discover(host, host.Registrations());
  const Member* handle = Find(members, "HoldHandle");
  const Member* grow = Find(members, "Grow");
  const Member* fine = Find(members, "Fine");
  ASSERT_TRUE(handle && grow && fine);
  auto holdHandle = NormalCall(host, fixtures, sandbox, *handle);
  auto growMemory = NormalCall(host, fixtures, sandbox, *grow);
  auto fineCall = NormalCall(host, fixtures, sandbox, *fine);

  // Fine runs first. Its unchanged handles and references show that the loop and the snapshots
  // themselves add nothing.
  const Snapshot before = Snapshot::Take(host);
  for (int i = 0; i < kCalls; ++i) fineCall();
  const Snapshot afterFine = Snapshot::Take(host);
  for (int i = 0; i < kCalls; ++i) holdHandle();
  const Snapshot afterHandles = Snapshot::Take(host);
  for (int i = 0; i < kCalls; ++i) growMemory();
  const Snapshot afterMemory = Snapshot::Take(host);

  EXPECT_EQ(afterFine.handles, before.handles);
  EXPECT_EQ(afterFine.references, before.references);
  // Each HoldHandle call opens one event, so 300 calls add at least 300 handles.
  EXPECT_GE(afterHandles.handles - afterFine.handles, kCalls) << "handles never closed";
  // Each Grow call keeps 64 KiB, so 300 calls hold 19,200 KiB. The 60 KiB-a-call threshold asks
  // for 18,000 KiB, below what is actually kept.
  EXPECT_GE(afterMemory.privateBytes - afterHandles.privateBytes, kCalls * 60LL * 1024) << "memory never freed";
}

}  // namespace
}  // namespace hostile
