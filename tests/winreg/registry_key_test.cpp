// RegistryKeyZPX against the real registry, in the test's scratch key.
#include <set>
#include <vector>

#include "registry_fixture.h"

namespace winregtest {
namespace {

// Every test runs against the fresh, empty scratch key that RegistryTest sets up.
class Key : public RegistryTest {};

TEST_F(Key, EnumeratesSubkeysByIndexAsNamesNotPaths) {
  for (const char* name : {"alpha", "beta", "gamma"}) MakeSubkey(name);
  Value key = ScratchKey();
  ASSERT_EQ(host.Get(key.object(), "ItemCount").integer(), 3);
  // Names are collected in a set because only which names come back is checked, not the order the
  // registry enumerates them in.
  std::set<std::string> names;
  for (int i = 0; i < 3; ++i) {
    Value item = host.Call(key.object(), "Item", {Int(i)});
    ASSERT_FALSE(item.IsNil()) << "Item(" << i << ")";
    names.insert(NameOf(item));
    EXPECT_EQ(host.Encoding(host.Get(item.object(), "Name").string()), 0u);
  }
  EXPECT_EQ(names, (std::set<std::string>{"alpha", "beta", "gamma"}));
  // Indexes out of range on either side, including the most negative one, must give nil.
  for (int outside : {-1, 3, INT32_MIN}) {
    EXPECT_TRUE(host.Call(key.object(), "Item", {Int(outside)}).IsNil()) << "Item(" << outside << ")";
  }
}

TEST_F(Key, CountsAreZeroAndItemIsNilOnAnEmptyKey) {
  Value key = ScratchKey();
  EXPECT_EQ(host.Get(key.object(), "ItemCount").integer(), 0);
  EXPECT_EQ(host.Get(key.object(), "ValueCount").integer(), 0);
  EXPECT_TRUE(host.Call(key.object(), "Item", {Int(0)}).IsNil());
  Put("one", REG_DWORD, std::string(4, '\1'));
  Put("two", REG_SZ, std::string("x\0", 2));
  // Values written after the key object was made are counted, so ValueCount must not be cached.
  EXPECT_EQ(host.Get(key.object(), "ValueCount").integer(), 2) << "every read asks the registry again";
}

TEST_F(Key, TwoItemCallsGiveTwoObjectsEachWithItsOwnHandle) {
  MakeSubkey("only");
  Value key = ScratchKey();
  // The count is taken after ScratchKey, so only the handles from the two Item calls are counted.
  const int before = rbtest::ProcessHandleCount();
  Value first = host.Call(key.object(), "Item", {Int(0)});
  Value second = host.Call(key.object(), "Item", {Int(0)});
  ASSERT_FALSE(first.IsNil());
  ASSERT_FALSE(second.IsNil());
  EXPECT_NE(first.object(), second.object());
  EXPECT_NE(HandleOf(first), HandleOf(second));
  EXPECT_EQ(rbtest::ProcessHandleCount(), before + 2);
  first = Value();
  // Releasing one object must drop exactly one handle, and the other object keeps working
  // afterwards.
  EXPECT_EQ(rbtest::ProcessHandleCount(), before + 1) << "a released key object closes its handle";
  EXPECT_EQ(NameOf(second), "only");
}

TEST_F(Key, AValueKeepsItsKeyAndSoItsHandleAlive) {
  // Put creates `sub` along the way, so Item(0) finds it as the only subkey.
  Put("kept", REG_SZ, std::string("still here\0", 11), "sub");
  Value key = ScratchKey();
  Value sub = host.Call(key.object(), "Item", {Int(0)});
  ASSERT_FALSE(sub.IsNil());
  Value value = host.Call(sub.object(), "ValueItem", {Str("kept")});
  // Both key objects are released before the value is used. The read and write below still work,
  // so the value must be holding its key's handle.
  sub = Value();
  key = Value();
  EXPECT_EQ(host.Text(host.Get(value.object(), "asString")), "still here");
  host.Set(value.object(), "asLong32", Int(7));
  // Assigning 7 to asLong32 stores four bytes, low byte first.
  EXPECT_EQ(Get("kept", "sub").bytes, std::string("\7\0\0\0", 4));
}

TEST_F(Key, CreateKeyOpensExistingAndCreatesEveryMissingLevel) {
  MakeSubkey("existing");
  Value key = ScratchKey();
  struct Case {
    const char* name;
    const char* mustExist;
  } cases[] = {{"existing", "existing"}, {"fresh", "fresh"}, {"one\\two", "one\\two"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value made = host.Call(key.object(), "CreateKey", {Str(c.name)});
    ASSERT_FALSE(made.IsNil());
    EXPECT_EQ(NameOf(made), c.name) << "the whole text that was passed";
    EXPECT_TRUE(SubkeyExists(c.mustExist));
    // Creating a child through the returned key shows it was opened with write access.
    Value again = host.Call(made.object(), "CreateKey", {Str("child")});
    EXPECT_FALSE(again.IsNil()) << "the new key is open with full access";
  }
  EXPECT_TRUE(host.Call(key.object(), "CreateKey", {Value::NilString()}).IsNil());
}

TEST_F(Key, DeleteRemovesASubkeyAndAnswersWhetherItDid) {
  MakeSubkey("doomed");
  Value key = ScratchKey();
  EXPECT_TRUE(host.Call(key.object(), "Delete", {Str("doomed")}).boolean());
  EXPECT_FALSE(SubkeyExists("doomed"));
  // The second Delete answers false because the subkey is already gone.
  EXPECT_FALSE(host.Call(key.object(), "Delete", {Str("doomed")}).boolean()) << "already gone";
  EXPECT_FALSE(host.Call(key.object(), "Delete", {Value::NilString()}).boolean());
  EXPECT_EQ(host.Get(key.object(), "ItemCount").integer(), 0) << "the key object itself is unaffected";
  host.Call(key.object(), "Flush");
}

TEST_F(Key, AnObjectMadeWithNewDoesNothing) {
  Value key = Value::AdoptObject(host.NewInstance("RegistryKeyZPX"));
  EXPECT_TRUE(host.Get(key.object(), "Name").IsNil());
  EXPECT_EQ(host.Get(key.object(), "ItemCount").integer(), 0);
  EXPECT_EQ(host.Get(key.object(), "ValueCount").integer(), 0);
  EXPECT_TRUE(host.Call(key.object(), "Item", {Int(0)}).IsNil());
  EXPECT_TRUE(host.Call(key.object(), "Value", {Int(0)}).IsNil());
  EXPECT_TRUE(host.Call(key.object(), "ValueItem", {Str("x")}).IsNil());
  EXPECT_TRUE(host.Call(key.object(), "CreateKey", {Str("x")}).IsNil());
  EXPECT_FALSE(host.Call(key.object(), "Delete", {Str("x")}).boolean());
  host.Call(key.object(), "Flush");
  // The host was never asked for a new instance, so each method returned before building a result
  // object.
  EXPECT_EQ(host.CallCount(rbhost::Service::PluginNewInstance), 0);
}

TEST_F(Key, NoInstanceFromTheHostGivesNilAndClosesTheOpenedHandle) {
  MakeSubkey("sub");
  Value key = ScratchKey();
  const int before = rbtest::ProcessHandleCount();
  // From here the host refuses new instances, so each method that would return an object must give
  // nil and close any handle it opened for that object.
  host.SetPolicy(rbhost::ServicePolicy().AnswerNil(rbhost::Service::PluginNewInstance));
  EXPECT_TRUE(host.Call(key.object(), "Item", {Int(0)}).IsNil());
  EXPECT_TRUE(host.Call(key.object(), "CreateKey", {Str("sub")}).IsNil());
  EXPECT_TRUE(host.Call(key.object(), "Value", {Int(0)}).IsNil());
  EXPECT_TRUE(host.Call(key.object(), "ValueItem", {Str("x")}).IsNil());
  // An unchanged count means every handle opened for a refused object was closed.
  EXPECT_EQ(rbtest::ProcessHandleCount(), before);
}

}  // namespace
}  // namespace winregtest
