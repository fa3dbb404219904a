// Our host's own guarantees, on which every plug-in test relies.
#include <vector>

#include "host_test.h"

namespace {

using rbhost::Host;
using rbhost::Value;

// A host whose violations are collected instead of failing the test.
struct ObservedHost {
  // Violations are collected into violations instead of failing, so a test can deliberately commit
  // one and inspect the message.
  Host host;
  std::vector<std::string> violations;
  ObservedHost() {
    host.SetViolationHandler([this](const std::string& m) { violations.push_back(m); });
    EXPECT_TRUE(rbtest::LoadPlugin(host, "probe_plugin.dll"));
  }
};

// The first release balances NewString. The second is reported at once as "not held", and the same
// holds for an instance.
TEST(Ledger, ReleasingWhatIsNotHeldIsReportedAtOnce) {
  ObservedHost o;
  HostString s = o.host.NewString("x");
  o.host.Release(s);
  EXPECT_TRUE(o.violations.empty());
  o.host.Release(s);
  ASSERT_EQ(o.violations.size(), 1u);
  EXPECT_NE(o.violations[0].find("not held"), std::string::npos) << o.violations[0];
  HostObject p = o.host.NewInstance("Probe");
  o.host.Release(p);
  o.host.Release(p);
  EXPECT_EQ(o.violations.size(), 2u);
  EXPECT_TRUE(rbtest::LedgerBalanced(o.host));
}

// Each unreleased string or instance counts as live and appears in Leaks, and the ledger stays
// unbalanced until both are released.
TEST(Ledger, HeldReferencesAreListed) {
  ObservedHost o;
  HostString s = o.host.NewString("kept");
  HostObject p = o.host.NewInstance("Probe");
  EXPECT_EQ(o.host.LiveReferences(), 2);
  auto leaks = o.host.Leaks();
  ASSERT_EQ(leaks.size(), 2u);
  EXPECT_FALSE(rbtest::LedgerBalanced(o.host));
  o.host.Release(s);
  o.host.Release(p);
  EXPECT_TRUE(rbtest::LedgerBalanced(o.host));
}

// The same handle comes back on every call, yet holding it leaves the ledger balanced. Releasing
// it is one violation, because the reference belongs to the host.
TEST(Ledger, SystemObjectIsTheHostsOwn) {
  ObservedHost o;
  HostObject system = o.host.SystemObject();
  EXPECT_EQ(system, o.host.SystemObject());
  EXPECT_TRUE(rbtest::LedgerBalanced(o.host));
  o.host.Release(system);
  EXPECT_EQ(o.violations.size(), 1u) << "releasing the host's own reference is caught";
}

// A declaration may name the four value types, the host's own classes and a
// class of any loaded plug-in, in any case; nothing else.
TEST(Types, KnownAreValueTypesHostClassesAndRegisteredClasses) {
  // Names compare in any case. The empty name counts as known, as for a method with no result.
  // Near misses and Single are rejected. Probe and Gauge are known because their plug-ins are
  // loaded.
  ObservedHost o;
  ASSERT_TRUE(rbtest::LoadPlugin(o.host, "call_probe_plugin.dll"));
  const struct {
    const char* name;
    bool known;
  } cases[] = {
      {"integer", true},      {"STRING", true},      {"Double", true},      {"Boolean", true},   {"", true},
      {"Object", true},       {"folderitem", true},  {"MemoryBlock", true}, {"Picture", true},  {"window", true},
      {"RuntimeException", true}, {"probe", true},   {"Gauge", true},       {"Integr", false},   {"Probes", false},
      {"Single", false},  // a REALbasic type the host cannot pass
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.known, rbhost::IsKnownType(o.host, c.name)) << "\"" << c.name << "\"";
  }
}

TEST(Instances, NewIsZeroFilledAndReleaseDestroys) {
  ObservedHost o;
  HostObject p = o.host.NewInstance("Probe");
  const auto* data = static_cast<const unsigned char*>(o.host.InstanceDataOf(p));
  // Checks that the first 12 bytes of a new Probe's instance data are zero.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(data[i], 0) << "byte " << i;
  EXPECT_EQ(o.host.RefCount(p), 1);
  o.host.Release(p);
  // After the only release the count reads 0 and the data is gone, yet the handle can still be
  // queried.
  EXPECT_EQ(o.host.RefCount(p), 0);
  EXPECT_EQ(o.host.InstanceDataOf(p), nullptr) << "a released instance is gone";
}

// Setting a String field takes the field's own reference, and replacing it releases the old value.
// The instance's destruction releases what the field still holds.
TEST(Instances, DirectStringFieldsHoldTheirOwnReferences) {
  ObservedHost o;
  Value p = Value::AdoptObject(o.host.NewInstance("Probe"));
  HostString first = o.host.NewString("first");
  HostString second = o.host.NewString("second");
  o.host.Set(p.object(), "Label", Value::RetainString(first));
  EXPECT_EQ(o.host.RefCount(first), 2) << "the field holds one";
  o.host.Set(p.object(), "Label", Value::RetainString(second));
  EXPECT_EQ(o.host.RefCount(first), 1) << "the old value is released";
  EXPECT_EQ(o.host.Text(o.host.Get(p.object(), "Label")), "second");
  o.host.Release(first);
  // Drops the only reference to the instance, which destroys it.
  p = Value();  // destroying the instance releases what the field still holds
  EXPECT_EQ(o.host.RefCount(second), 1);
  o.host.Release(second);
  EXPECT_TRUE(o.violations.empty());
  EXPECT_TRUE(rbtest::LedgerBalanced(o.host));
}

TEST(Instances, EachClassGetsItsOwnNonzeroOffset) {
  ObservedHost o;
  // Finding "probe" shows that class names compare in any case. Both offsets must be nonzero and
  // must differ between the two classes.
  const ClassRecord* probe = o.host.FindClass("probe");  // names compare in any case
  const ClassRecord* other = o.host.FindClass("Other");
  ASSERT_TRUE(probe && other);
  EXPECT_NE(probe->instanceOffset, 0);
  EXPECT_NE(other->instanceOffset, 0);
  EXPECT_NE(probe->instanceOffset, other->instanceOffset);
}

// NewWindow(true) makes a real HWND, and it is destroyed with its object. NewWindow(false) has
// none.
TEST(HostObjects, FolderItemsMemoryBlocksAndWindows) {
  ObservedHost o;
  Value item = Value::AdoptObject(o.host.NewFolderItem("C:\\x\\y.txt"));
  EXPECT_EQ(o.host.PathOf(item.object()), "C:\\x\\y.txt");
  Value block = Value::AdoptObject(o.host.NewMemoryBlock(5));
  EXPECT_EQ(o.host.Block(block.object()).size, 5u);
  Value window = Value::AdoptObject(o.host.NewWindow(true));
  EXPECT_TRUE(IsWindow(o.host.WindowHandleOf(window.object())));
  Value bare = Value::AdoptObject(o.host.NewWindow(false));
  EXPECT_EQ(o.host.WindowHandleOf(bare.object()), nullptr);
  HWND hwnd = o.host.WindowHandleOf(window.object());
  window = Value();
  EXPECT_FALSE(IsWindow(hwnd)) << "the window goes with its object";
}

// An unknown name, a wrong argument count, an Integer where a String goes and a Nil self all fail
// with an error instead of reaching the function. None of them counts as a violation. Global names
// match in any case.
TEST(Calls, UnknownNamesAndWrongArgumentsAreErrorsNotCalls) {
  ObservedHost o;
  Value result;
  std::string error;
  EXPECT_FALSE(o.host.TryCallGlobal("NoSuchThing", {}, &result, &error));
  EXPECT_NE(error.find("unknown"), std::string::npos) << error;
  EXPECT_FALSE(o.host.TryCallGlobal("TextLength", {}, &result, &error));
  EXPECT_FALSE(o.host.TryCallGlobal("TextLength", {Value::Integer(1)}, &result, &error));
  EXPECT_FALSE(o.host.TryCall(nullptr, "Bump", {}, &result, &error));
  EXPECT_NE(error.find("Nil"), std::string::npos) << error;
  EXPECT_TRUE(o.host.TryCallGlobal("textlength", {Value::AdoptString(o.host.NewString("abc"))}, &result, &error));
  EXPECT_EQ(result.integer(), 3);
  EXPECT_TRUE(o.violations.empty());
}

// Typed calls reach record functions as their declarations say, in either
// build's calling convention.
class TypedCalls : public ::testing::Test {
 protected:
  // Every TypedCalls test starts with call_probe loaded and ends with the ledger checked in the
  // destructor.
  TypedCalls() {
    rbtest::WatchLedger(host);
    EXPECT_TRUE(rbtest::LoadPlugin(host, "call_probe_plugin.dll"));
  }
  ~TypedCalls() override { EXPECT_TRUE(rbtest::LedgerBalanced(host)); }
  Host host;
};

// Weigh puts each argument in its own decimal digit. For the first row, 1 + 2·10 + 100 + 3·1000 +
// 4·10000 + 5·100000 + 6·1000000 = 6543121. The second row relies on 0.5·10 = 5 and 0.25·100000 =
// 25000.
TEST_F(TypedCalls, EachArgumentArrivesInItsPlace) {
  struct Case {
    int32_t a;
    double b;
    bool c;
    double d;
    const char* e;
    double f;
    int32_t g;
    double expected;
  };
  const Case cases[] = {
      {1, 2, true, 3, "four", 5, 6, 6543121},
      {9, 0.5, false, 0, "", 0.25, 0, 9 + 5 + 25000},
      {-1, 0, false, -2, "xy", 0, -3, -1 - 2000 + 20000 - 3000000},
  };
  for (const auto& c : cases) {
    // Empty text is passed as a nil string, which Weigh reads as length 0.
    Value e = Value::AdoptString(c.e[0] ? host.NewString(c.e) : nullptr);
    Value r = host.CallGlobal("Weigh", {Value::Integer(c.a), Value::Double(c.b), Value::Boolean(c.c),
                                        Value::Double(c.d), e, Value::Double(c.f), Value::Integer(c.g)});
    EXPECT_EQ(r.type(), rbhost::BasicType::Double);
    EXPECT_DOUBLE_EQ(r.real(), c.expected) << "Weigh(" << c.a << ", " << c.b << ", " << c.c << ", ...)";
  }
  EXPECT_DOUBLE_EQ(host.CallGlobal("Halve", {Value::Double(-7)}).real(), -3.5);
  // An Integer is accepted where the declaration says Double and arrives as 3.0.
  EXPECT_DOUBLE_EQ(host.CallGlobal("Halve", {Value::Integer(3)}).real(), 1.5) << "an Integer where a Double goes";
}

TEST_F(TypedCalls, MethodsTakeSelfFirstAndDirectDoublesReadBack) {
  Value g = Value::AdoptObject(host.NewInstance("Gauge"));
  host.Set(g.object(), "Scale", Value::Double(2.5));
  EXPECT_DOUBLE_EQ(host.Get(g.object(), "Scale").real(), 2.5);
  // A method receives self first: 2.5 × 4 + (−1) = 9.
  EXPECT_DOUBLE_EQ(host.Call(g.object(), "Scaled", {Value::Double(4), Value::Integer(-1)}).real(), 9);
}

// 0x301 is a low byte of 1 plus both garbage flags, so the host fills the word above a Boolean
// with set bits. A result with every bit above the low byte set must still read as false.
TEST_F(TypedCalls, BooleansCarryGarbageAboveTheLowByteAndResultsReadOnlyIt) {
  EXPECT_EQ(host.CallGlobal("BooleanBits", {Value::Boolean(true)}).integer(), 0x301);
  EXPECT_EQ(host.CallGlobal("BooleanBits", {Value::Boolean(false)}).integer(), 0x300);
  Value r = host.CallGlobal("FalseWithHighBits");
  EXPECT_EQ(r.type(), rbhost::BasicType::Boolean);
  EXPECT_FALSE(r.boolean());
}

}  // namespace
