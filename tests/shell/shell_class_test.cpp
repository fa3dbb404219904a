// The Shell class as the host sees it: what is registered, and every member
// but Execute.
#include <cstring>

#include "host_test.h"
#include "shell_data.h"

namespace {

using rbhost::Value;

class ShellClass : public rbtest::PluginTest {
 protected:
  ShellClass() : PluginTest("shell_plugin.dll") {}
  // AdoptObject takes the new instance's reference, so setting the Value to empty destroys the
  // Shell.
  Value NewShell() { return Value::AdoptObject(host.NewInstance("Shell")); }
};

void ExpectEmptyTail(const ClassRecord* c) {
  // The OR of the five reserved tail fields is zero only if every one of them is zero.
  EXPECT_EQ(c->reserved13 | c->reserved14 | c->reserved15 | c->reserved16 | c->reserved17, 0u) << c->name;
}

TEST_F(ShellClass, RegistersTheTwoExceptionClassesThenShell) {
  // Exactly three registrations are expected, with both exception classes registered before Shell.
  ASSERT_EQ(host.Registrations().size(), 3u);
  const char* names[] = {"ShellNotRunningException", "ShellNotAvailableException", "Shell"};
  for (int i = 0; i < 3; ++i) {
    const auto& r = host.Registrations()[i];
    EXPECT_EQ(r.kind, rbhost::Registration::Kind::Class) << i;
    EXPECT_STREQ(r.classRecord->name, names[i]);
  }
  // The first two records are bare RuntimeException subclasses at version 5, with no data,
  // constructor, destructor or members.
  for (int i = 0; i < 2; ++i) {
    const ClassRecord* c = host.Registrations()[i].classRecord;
    EXPECT_EQ(c->version, 5);
    EXPECT_STREQ(c->baseName, "RuntimeException");
    EXPECT_EQ(c->instanceSize, 0);
    EXPECT_EQ(c->constructor, nullptr);
    EXPECT_EQ(c->destructor, nullptr);
    EXPECT_EQ(c->propertyCount | c->methodCount | c->eventCount, 0);
    EXPECT_EQ(c->properties, nullptr);
    EXPECT_EQ(c->methods, nullptr);
    EXPECT_EQ(c->events, nullptr);
    ExpectEmptyTail(c);
  }
}

TEST_F(ShellClass, ShellRecordHasItsPropertiesMethodsAndEvents) {
  const ClassRecord* c = host.FindClass("Shell");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->version, 5);
  EXPECT_EQ(c->baseName, nullptr);
  EXPECT_EQ(c->instanceSize, rbtest::Layout(56, 64));
  EXPECT_NE(c->constructor, nullptr);
  EXPECT_NE(c->destructor, nullptr);
  ExpectEmptyTail(c);

  // kNone means no setter (read-only). kDirect means the host writes the field itself. kFunction
  // means a plug-in setter is called.
  enum Setter { kNone, kDirect, kFunction };
  const struct {
    const char* name;
    const char* type;
    int32_t flags;
    bool directGetter;
    Setter setter;
    int32_t offset;
  } properties[] = {
      {"ErrorCode", "Integer", 2, true, kNone, 0},   {"TimeOut", "Integer", 0, true, kDirect, 4},
      {"Result", "String", 2, false, kNone, 0},      {"PID", "Integer", 2, true, kNone, rbtest::Layout(32, 40)},
      {"Mode", "Integer", 0, true, kFunction, 8},    {"IsRunning", "Boolean", 2, true, kNone, 12},
  };
  // The count is asserted first, so the loop never indexes past a shorter properties array.
  ASSERT_EQ(c->propertyCount, 6);
  for (int i = 0; i < 6; ++i) {
    const PropertyRecord& p = c->properties[i];
    const auto& want = properties[i];
    SCOPED_TRACE(want.name);
    EXPECT_STREQ(p.name, want.name);
    EXPECT_STREQ(p.typeName, want.type);
    EXPECT_EQ(p.flags, want.flags);
    // For direct fields, parameter holds the field's offset. Result is read through a function and
    // expects 0.
    EXPECT_EQ(p.parameter, want.offset);
    EXPECT_EQ(p.reserved0 | p.reserved7 | p.reserved8 | p.reserved9, 0u);
    if (want.directGetter) {
      EXPECT_EQ(p.getter, RB_DIRECT_FIELD);
    } else {
      EXPECT_NE(p.getter, nullptr);
      EXPECT_NE(p.getter, RB_DIRECT_FIELD);
    }
    switch (want.setter) {
      case kNone: EXPECT_EQ(p.setter, nullptr); break;
      case kDirect: EXPECT_EQ(p.setter, RB_DIRECT_FIELD); break;
      case kFunction:
        EXPECT_NE(p.setter, nullptr);
        EXPECT_NE(p.setter, RB_DIRECT_FIELD);
        break;
    }
  }

  const char* methods[] = {"Execute(command as String)", "ReadAll() as String", "Write(s as String)",
                           "WriteLine(s as String)",     "Close",               "Poll"};
  ASSERT_EQ(c->methodCount, 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_STREQ(c->methods[i].declaration, methods[i]);
    EXPECT_NE(c->methods[i].function, nullptr) << methods[i];
    EXPECT_EQ(c->methods[i].setter, nullptr) << methods[i];
  }
  ASSERT_EQ(c->eventCount, 2);
  EXPECT_STREQ(c->events[0].declaration, "DataAvailable()");
  EXPECT_STREQ(c->events[1].declaration, "Completed()");
  EXPECT_EQ(c->events[0].reserved1 | c->events[1].reserved1, 0u);
}

// A new Shell has TimeOut 2000 ms, zeros and false elsewhere, and a nil Result. Zero lock and
// unlock calls show that the nil Result is neither locked when read nor unlocked when the Shell is
// destroyed.
TEST_F(ShellClass, NewShellWaitsTwoSecondsAndHoldsNothing) {
  Value shell = NewShell();
  HostObject s = shell.object();
  EXPECT_EQ(host.Get(s, "ErrorCode").integer(), 0);
  EXPECT_EQ(host.Get(s, "TimeOut").integer(), 2000);
  EXPECT_TRUE(host.Get(s, "Result").IsNil());
  EXPECT_EQ(host.Get(s, "Mode").integer(), 0);
  EXPECT_FALSE(host.Get(s, "IsRunning").boolean());
  EXPECT_EQ(host.Get(s, "PID").integer(), 0);
  EXPECT_EQ(host.CallCount(rbhost::Service::REALLockString), 0) << "a nil Result is not locked";
  shell = Value();
  EXPECT_EQ(host.CallCount(rbhost::Service::REALUnlockString), 0) << "destroying a Shell with nil Result releases nothing";
}

TEST_F(ShellClass, ModeIgnoresWritesAndTimeOutKeepsAnyInteger) {
  Value shell = NewShell();
  // The write goes to Mode's setter function, yet the value read back is still 0.
  host.Set(shell.object(), "Mode", Value::Integer(1));
  EXPECT_EQ(host.Get(shell.object(), "Mode").integer(), 0);
  // TimeOut is a direct field: the host writes it where the plug-in's
  // Execute reads it, in the plug-in's own view of its data.
  for (int32_t t : {0, 1, -1, -2, 2147483647, -2147483647 - 1}) {
    // The last value in the list is INT_MIN, written as -2147483647 - 1 because 2147483648 does
    // not fit in an int.
    host.Set(shell.object(), "TimeOut", Value::Integer(t));
    EXPECT_EQ(host.Get(shell.object(), "TimeOut").integer(), t);
    EXPECT_EQ(static_cast<const ShellData*>(host.InstanceDataOf(shell.object()))->timeOut, t);
  }
  for (const char* readOnly : {"ErrorCode", "Result", "PID", "IsRunning"}) {
    std::string error;
    // TrySet must fail for each read-only property; the error text is not checked.
    EXPECT_FALSE(host.TrySet(shell.object(), readOnly, Value::Integer(1), &error)) << readOnly;
  }
}

TEST_F(ShellClass, StreamingMembersDoNothing) {
  Value shell = NewShell();
  HostObject s = shell.object();
  host.Set(s, "TimeOut", Value::Integer(1234));
  // TimeOut is set beforehand so that its unchanged value afterwards shows these members left the
  // data alone. The call count shows they used no host service.
  const int before = host.TotalServiceCalls();
  EXPECT_TRUE(host.Call(s, "ReadAll").IsNil());
  Value text = Value::AdoptString(host.NewString("ignored"));
  host.Call(s, "Write", {text});
  host.Call(s, "WriteLine", {text});
  host.Call(s, "Close");
  host.Call(s, "Poll");
  EXPECT_EQ(host.TotalServiceCalls(), before);
  // A count of 1 means that neither Write nor WriteLine kept the string.
  EXPECT_EQ(host.RefCount(text.string()), 1);
  EXPECT_EQ(host.Get(s, "TimeOut").integer(), 1234);
  EXPECT_EQ(host.Get(s, "ErrorCode").integer(), 0);
  EXPECT_TRUE(host.Get(s, "Result").IsNil());
}

TEST_F(ShellClass, EachResultReadHandsOutItsOwnReference) {
  Value shell = NewShell();
  HostObject s = shell.object();
  host.Call(s, "Execute", {Value::AdoptString(host.NewString("echo twice"))});
  Value first = host.Get(s, "Result");
  Value second = host.Get(s, "Result");
  ASSERT_FALSE(first.IsNil());
  EXPECT_EQ(first.string(), second.string());
  // Both reads give the same string, and each adds a reference: the Shell's one plus two makes 3.
  EXPECT_EQ(host.RefCount(first.string()), 3) << "the Shell's own and one for each read";
  EXPECT_EQ(host.Text(first), "twice \r\n");

  // A new run gives up the old string before it runs.
  host.Call(s, "Execute", {Value::AdoptString(host.NewString("echo again"))});
  // The count falls from 3 to 2 because the Shell gave up its reference to the old Result, leaving
  // the two readers' references.
  EXPECT_EQ(host.RefCount(first.string()), 2);
  EXPECT_EQ(host.Text(host.Get(s, "Result")), "again \r\n");
  shell = Value();
  // Destroying the Shell leaves 2, since the Shell no longer held the first string.
  EXPECT_EQ(host.RefCount(first.string()), 2) << "readers keep what they read";
}

}  // namespace
