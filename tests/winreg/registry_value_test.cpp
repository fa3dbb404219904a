// RegistryValueZPX against the real registry, in the test's scratch key.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

#include "registry_fixture.h"

namespace winregtest {
namespace {

// Fixture helpers that make value objects on the scratch key and read their properties as
// integers, flags or comparable strings.
class RegValue : public RegistryTest {
 protected:
  // A value object for `name` of the scratch key (its key object is kept
  // alive by the value's own lock).
  Value Item(const char* name) {
    Value key = ScratchKey();
    // A null name becomes a nil string, which addresses the key's default value.
    return host.Call(key.object(), "ValueItem", {name ? Str(name) : Value::NilString()});
  }
  int32_t Integer(const Value& v, const char* p) { return host.Get(v.object(), p).integer(); }
  bool Flag(const Value& v, const char* p) { return host.Get(v.object(), p).boolean(); }
  // The text of a string property, or "<nil>".
  std::string Text(const Value& v, const char* p) {
    Value s = host.Get(v.object(), p);
    // Properties the object cannot read come back nil and are shown as "<nil>".
    return s.IsNil() ? "<nil>" : host.Text(s);
  }
  // asBinary yields a memory block or nil. The block's size bounds the copy, so zero bytes are
  // kept.
  std::string BlockText(const Value& v) {
    Value m = host.Get(v.object(), "asBinary");
    if (m.IsNil()) return "<nil>";
    rbhost::BlockView bytes = host.Block(m.object());
    return std::string(reinterpret_cast<const char*>(bytes.data), bytes.size);
  }
  // Takes the first n bytes of v as laid out in memory, which is little-endian on x86, so
  // Bytes(42, 4) is 2a 00 00 00.
  static std::string Bytes(uint64_t v, size_t n) { return std::string(reinterpret_cast<const char*>(&v), n); }
};

TEST_F(RegValue, TypeClassificationSetsAtMostOneFlag) {
  // Types 1 and 2 count as string, 4 and 5 as 32-bit, 11 as 64-bit, and 0, 3, 6, 7 and 8 as
  // binary. Types 9, 10 and 12, and any type outside 0..12, set no flag.
  struct Case {
    int32_t type;
    bool isString, isBinary, isLong32, isLong64;
  } cases[] = {
      {0, 0, 1, 0, 0},  {1, 1, 0, 0, 0},  {2, 1, 0, 0, 0},  {3, 0, 1, 0, 0},  {4, 0, 0, 1, 0},
      {5, 0, 0, 1, 0},  {6, 0, 1, 0, 0},  {7, 0, 1, 0, 0},  {8, 0, 1, 0, 0},  {9, 0, 0, 0, 0},
      {10, 0, 0, 0, 0}, {11, 0, 0, 0, 1}, {12, 0, 0, 0, 0}, {-1, 0, 0, 0, 0}, {0x7FFFFFFF, 0, 0, 0, 0},
  };
  Value written = Item("typed");
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    // SetBinaryStr stores the bytes under any type number, negative and very large ones included,
    // so every table row can be written.
    host.Call(written.object(), "SetBinaryStr", {Int(c.type), Str("abcdefgh")});
    Value fresh = Item("typed");  // learns the type from the registry
    // The object that wrote the value and an object read fresh from the registry must agree on
    // type and flags.
    for (const Value* v : {&written, &fresh}) {
      EXPECT_EQ(Integer(*v, "Type"), c.type);
      EXPECT_EQ(Flag(*v, "isString"), c.isString);
      EXPECT_EQ(Flag(*v, "isBinary"), c.isBinary);
      EXPECT_EQ(Flag(*v, "isLong32"), c.isLong32);
      EXPECT_EQ(Flag(*v, "isLong64"), c.isLong64);
    }
    EXPECT_EQ(Get("typed").type, static_cast<DWORD>(c.type));
  }
}

// A value that does not exist yet reports Size 0 and type 0, reads nil everywhere, and still
// creates the value through its setters.
TEST_F(RegValue, AMissingValueCanBeCreatedThroughItsObject) {
  Value missing = Item("later");
  EXPECT_EQ(Text(missing, "Name"), "later");
  EXPECT_EQ(Integer(missing, "Size"), 0);
  EXPECT_EQ(Integer(missing, "Type"), 0);
  EXPECT_TRUE(Flag(missing, "isBinary"));
  EXPECT_FALSE(Flag(missing, "isString") || Flag(missing, "isLong32") || Flag(missing, "isLong64"));
  EXPECT_EQ(Text(missing, "asString"), "<nil>");
  EXPECT_EQ(Text(missing, "asBinaryString"), "<nil>");
  EXPECT_EQ(BlockText(missing), "<nil>");

  host.Set(missing.object(), "asString", Str("abc"));
  Stored s = Get("later");
  EXPECT_EQ(s.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(s.bytes, std::string("abc\0", 4));
  EXPECT_EQ(Integer(missing, "Type"), 1);
  EXPECT_TRUE(Flag(missing, "isString"));
  EXPECT_EQ(Integer(missing, "Size"), 0) << "setters leave Size as it was learned";
  EXPECT_EQ(Text(missing, "asString"), "<nil>") << "Size 0 still reads nothing";
  // A new object learns the stored size of 4 and so reads the text.
  EXPECT_EQ(Text(Item("later"), "asString"), "abc");

  // On a missing value, reading asLong32 and then asLong64 gives 0 each time and records the width
  // tried as Size: 4, then 8.
  Value other = Item("other");
  EXPECT_EQ(Integer(other, "asLong32"), 0);
  EXPECT_EQ(Integer(other, "Size"), 4);
  EXPECT_EQ(host.Get(other.object(), "asLong64").real(), 0.0);
  EXPECT_EQ(Integer(other, "Size"), 8);
}

TEST_F(RegValue, RegSzRoundTripsThroughStringAndBinaryString) {
  host.Set(Item("text").object(), "asString", Str("hello\0ignored"));
  EXPECT_EQ(Get("text").bytes, std::string("hello\0", 6)) << "text up to its first zero byte, plus one";
  Value read = Item("text");
  // Size counts the terminator: five letters plus one zero byte.
  EXPECT_EQ(Integer(read, "Size"), 6);
  // asString leaves out the terminator, while asBinaryString and asBinary keep it. Both string
  // reads are tagged 0xFFFF, unlike the 0 that the module's getStringValue gives.
  Value s = host.Get(read.object(), "asString");
  EXPECT_EQ(host.Text(s), "hello");
  EXPECT_EQ(host.Encoding(s.string()), 0xFFFFu);
  Value b = host.Get(read.object(), "asBinaryString");
  EXPECT_EQ(host.Text(b), std::string("hello\0", 6));
  EXPECT_EQ(host.Encoding(b.string()), 0xFFFFu);
  EXPECT_EQ(BlockText(read), std::string("hello\0", 6));

  host.Set(read.object(), "asString", Value::NilString());
  EXPECT_EQ(Get("text").bytes, std::string(1, '\0')) << "nil writes the single zero byte";
}

TEST_F(RegValue, OnlyAZeroLastByteIsTakenForATerminator) {
  // Every byte is kept. Wine's ANSI reads add a terminator to string data
  // stored without one; Windows gives the stored bytes.
  const bool underWine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
  // asString drops the last byte only when it is zero. So one zero byte reads as nil, "a\0b" keeps
  // its inner zero, and a REG_DWORD ending in 04 comes back whole.
  struct Case {
    const char* name;
    DWORD type;
    std::string stored, asString, asBinaryStringUnderWine;
  } cases[] = {
      {"one letter", REG_BINARY, "x", "x", "x"},
      {"one zero", REG_BINARY, std::string(1, '\0'), "<nil>", std::string(1, '\0')},
      {"unterminated", REG_SZ, "abc", "abc", std::string("abc\0", 4)},
      {"terminated", REG_SZ, std::string("abc\0", 4), "abc", std::string("abc\0", 4)},
      {"dword", REG_DWORD, "\x01\x02\x03\x04", "\x01\x02\x03\x04", "\x01\x02\x03\x04"},
      {"inner zero", REG_BINARY, std::string("a\0b", 3), std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(c.name, c.type, c.stored);
    Value v = Item(c.name);
    EXPECT_EQ(Text(v, "asString"), c.asString);
    EXPECT_EQ(Text(v, "asBinaryString"), underWine ? c.asBinaryStringUnderWine : c.stored);
  }
}

// Size stays as learned when the object was made, but each read takes the current data. A value
// that shrank from 10 bytes to 3 reads its 3 bytes, one that grew from 3 to 10 reads nil, and one
// emptied to 0 bytes reads nil.
TEST_F(RegValue, ReadsTakeOnlyTheBytesThereAreNow) {
  Put("shrinks", REG_BINARY, "0123456789");
  Put("grows", REG_BINARY, "012");
  Value shrinks = Item("shrinks");
  Value grows = Item("grows");
  Put("shrinks", REG_BINARY, "xyz");
  Put("grows", REG_BINARY, "0123456789");
  EXPECT_EQ(Integer(shrinks, "Size"), 10);
  EXPECT_EQ(Text(shrinks, "asString"), "xyz");
  EXPECT_EQ(Text(shrinks, "asBinaryString"), "xyz");
  EXPECT_EQ(BlockText(shrinks), "xyz");
  for (const char* p : {"asString", "asBinaryString"}) EXPECT_EQ(Text(grows, p), "<nil>") << p;
  EXPECT_EQ(BlockText(grows), "<nil>");
  Put("shrinks", REG_BINARY, "");
  EXPECT_EQ(BlockText(shrinks), "<nil>") << "no data left";
}

TEST_F(RegValue, EnumeratesValuesWithNameSizeAndType) {
  Put("", REG_SZ, std::string("default\0", 8));
  Put("number", REG_DWORD, Bytes(42, 4));
  Value key = ScratchKey();
  ASSERT_EQ(host.Get(key.object(), "ValueCount").integer(), 2);
  bool sawDefault = false, sawNumber = false;
  // Enumeration order is not assumed. Each index is sorted by whether its Name is nil, which marks
  // the default value.
  for (int i = 0; i < 2; ++i) {
    Value v = host.Call(key.object(), "Value", {Int(i)});
    ASSERT_FALSE(v.IsNil());
    if (host.Get(v.object(), "Name").IsNil()) {
      sawDefault = true;
      EXPECT_EQ(Integer(v, "Size"), 8);
      EXPECT_EQ(Text(v, "asString"), "default");
    } else {
      sawNumber = true;
      EXPECT_EQ(Text(v, "Name"), "number");
      EXPECT_EQ(host.Encoding(host.Get(v.object(), "Name").string()), 0u);
      EXPECT_EQ(Integer(v, "Type"), 4);
      EXPECT_TRUE(Flag(v, "isLong32"));
      EXPECT_EQ(Integer(v, "asLong32"), 42);
    }
  }
  EXPECT_TRUE(sawDefault && sawNumber);
  // An index below zero, or one equal to ValueCount, gives nil.
  for (int outside : {-1, 2}) EXPECT_TRUE(host.Call(key.object(), "Value", {Int(outside)}).IsNil()) << outside;
}

TEST_F(RegValue, ANilNameAddressesTheDefaultValue) {
  Value v = Item(nullptr);
  EXPECT_TRUE(host.Get(v.object(), "Name").IsNil());
  host.Set(v.object(), "asString", Str("d"));
  EXPECT_EQ(Get("").bytes, std::string("d\0", 2));
  // Delete on the default value answers true and removes it from the key.
  EXPECT_TRUE(host.Call(v.object(), "Delete").boolean());
  EXPECT_FALSE(Get("").exists);
}

TEST_F(RegValue, Long32IsFourBytesInX86Order) {
  Value v = Item("n");
  // -5 is stored as 32-bit two's complement in little-endian order, fb ff ff ff, with type
  // REG_DWORD.
  host.Set(v.object(), "asLong32", Int(-5));
  Stored s = Get("n");
  EXPECT_EQ(s.type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(s.bytes, std::string("\xfb\xff\xff\xff", 4));
  EXPECT_TRUE(Flag(v, "isLong32"));
  EXPECT_EQ(Integer(Item("n"), "asLong32"), -5);
  Put("big endian", REG_DWORD_BIG_ENDIAN, Bytes(1, 4));
  // Data 01 00 00 00 of type REG_DWORD_BIG_ENDIAN is still read little-endian, giving 1.
  EXPECT_EQ(Integer(Item("big endian"), "asLong32"), 1) << "not byte-swapped";
  Put("two bytes", REG_BINARY, "\x01\x02");
  // Shorter data is zero-extended, so bytes 01 02 read as 0x0201.
  EXPECT_EQ(Integer(Item("two bytes"), "asLong32"), 0x0201);
  Put("eight bytes", REG_QWORD, Bytes(0x1122334455667788ull, 8));
  EXPECT_EQ(Integer(Item("eight bytes"), "asLong32"), 0) << "a read that does not fit gives 0";
}

TEST_F(RegValue, Long64WritesTruncatedAndClampedIntegers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // asLong64 truncates toward zero (2.9 gives 2, -2.9 gives -2) and stores NaN as 0. It clamps at
  // the int64 bounds: 2^63 is just out of range and becomes INT64_MAX, while -2^63 is exactly
  // INT64_MIN. 2^53 passes through exactly.
  struct Case {
    double assigned;
    int64_t stored;
  } cases[] = {
      {2.9, 2},
      {-2.9, -2},
      {0.0, 0},
      {nan, 0},
      {9223372036854775808.0, INT64_MAX},
      {1e300, INT64_MAX},
      {inf, INT64_MAX},
      {-9223372036854775808.0, INT64_MIN},
      {-1e300, INT64_MIN},
      {-inf, INT64_MIN},
      {9007199254740992.0, 9007199254740992LL},
  };
  Value v = Item("q");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assigned);
    host.Set(v.object(), "asLong64", Value::Double(c.assigned));
    Stored s = Get("q");
    EXPECT_EQ(s.type, static_cast<DWORD>(REG_QWORD));
    EXPECT_EQ(s.bytes, Bytes(static_cast<uint64_t>(c.stored), 8));
    EXPECT_TRUE(Flag(v, "isLong64"));
  }
  Put("q", REG_QWORD, Bytes((1ull << 53) + 1, 8));
  Value read = Item("q");
  // A double cannot hold 2^53 + 1, so the read comes back as 2^53.
  EXPECT_EQ(host.Get(read.object(), "asLong64").real(), 9007199254740992.0) << "2^53 + 1 reads as 2^53";
  Put("q", REG_QWORD, Bytes(static_cast<uint64_t>(-7), 8));
  // The 8 bytes are read as signed, so -7 stays negative.
  EXPECT_EQ(host.Get(read.object(), "asLong64").real(), -7.0);
}

TEST_F(RegValue, BinaryWritesKeepEveryByteAndTheGivenType) {
  Value v = Item("b");
  // SetBinaryStr and SetBinaryMem take the type as their first argument, and asBinaryString and
  // asBinary store REG_BINARY. A nil string or block stores zero bytes under that type.
  struct Case {
    const char* what;
    std::function<void()> write;
    DWORD type;
    std::string bytes;
  } cases[] = {
      // Wine's ANSI reads add a terminator to string data stored without one;
      // the check compares with what the same bytes written directly read as.
      {"SetBinaryStr(1)", [&] { host.Call(v.object(), "SetBinaryStr", {Int(1), Str(std::string("ab\0cd", 5))}); },
       REG_SZ, std::string("ab\0cd", 5)},
      {"SetBinaryStr(9)", [&] { host.Call(v.object(), "SetBinaryStr", {Int(9), Str("xy")}); }, 9, "xy"},
      {"SetBinaryStr nil", [&] { host.Call(v.object(), "SetBinaryStr", {Int(3), Value::NilString()}); },
       REG_BINARY, ""},
      {"asBinaryString", [&] { host.Set(v.object(), "asBinaryString", Str(std::string("\0z\0", 3))); }, REG_BINARY,
       std::string("\0z\0", 3)},
      {"asBinary", [&] {
         Value m = Value::AdoptObject(host.NewMemoryBlock(3));
         std::memcpy(host.Block(m.object()).data, "m\0m", 3);
         host.Set(v.object(), "asBinary", m);
       }, REG_BINARY, std::string("m\0m", 3)},
      {"SetBinaryMem(7)", [&] {
         Value m = Value::AdoptObject(host.NewMemoryBlock(2));
         std::memcpy(host.Block(m.object()).data, "\0\0", 2);
         host.Call(v.object(), "SetBinaryMem", {Int(7), m});
       }, REG_MULTI_SZ, std::string(2, '\0')},
      {"asBinary nil", [&] { host.Set(v.object(), "asBinary", Value::NilObject()); }, REG_BINARY, ""},
      {"SetBinaryMem nil", [&] { host.Call(v.object(), "SetBinaryMem", {Int(7), Value::NilObject()}); },
       REG_MULTI_SZ, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // "b" is reset to a REG_DWORD first, so the type and bytes found afterwards can only come from
    // the write under test.
    Put("b", REG_DWORD, Bytes(0xdeadbeef, 4));
    c.write();
    Stored s = Get("b");
    Put("reference", c.type, c.bytes);
    EXPECT_TRUE(s.exists);
    EXPECT_EQ(s.type, c.type);
    EXPECT_EQ(s.bytes, Get("reference").bytes);
    // The object's Type follows each write, not just the registry's.
    EXPECT_EQ(Integer(v, "Type"), static_cast<int32_t>(c.type));
  }
  // The last write left type 7, which the classification table counts as binary.
  EXPECT_TRUE(Flag(v, "isBinary"));
  // The block service counters are sampled before two nil-block writes. Unchanged totals
  // afterwards show that neither write asked the host for a nil block's pointer or size.
  const int blockCalls = host.CallCount(rbhost::Service::memoryBlockGetPtr) + host.CallCount(rbhost::Service::memoryBlockGetSize);
  host.Set(v.object(), "asBinary", Value::NilObject());
  host.Call(v.object(), "SetBinaryMem", {Int(3), Value::NilObject()});
  EXPECT_EQ(host.CallCount(rbhost::Service::memoryBlockGetPtr) + host.CallCount(rbhost::Service::memoryBlockGetSize), blockCalls)
      << "a nil block is never handed to the host";
}

TEST_F(RegValue, DeleteRemovesTheValueAndTheObjectStaysUsable) {
  Put("gone", REG_SZ, std::string("x\0", 2));
  Value v = Item("gone");
  // Deleting gives true, deleting again gives false, and a setter on the same object then
  // recreates the value.
  EXPECT_TRUE(host.Call(v.object(), "Delete").boolean());
  EXPECT_FALSE(Get("gone").exists);
  EXPECT_FALSE(host.Call(v.object(), "Delete").boolean());
  host.Set(v.object(), "asLong32", Int(3));
  EXPECT_EQ(Get("gone").bytes, Bytes(3, 4));
}

TEST_F(RegValue, HoldsItsNameAndKeyUntilDestroyed) {
  Value key = ScratchKey();
  Value name = Str("held");
  // The key's count before the value object exists, for comparison once it is made and released.
  const int keyRefs = host.RefCount(key.object());
  Value v = host.Call(key.object(), "ValueItem", {name});
  EXPECT_EQ(host.RefCount(name.string()), 2) << "the value object locks the name it was given";
  EXPECT_EQ(host.RefCount(key.object()), keyRefs + 1) << "and its parent key";
  // Replacing v with an empty Value releases the value object, which must give back both
  // references.
  v = Value();
  EXPECT_EQ(host.RefCount(name.string()), 1);
  EXPECT_EQ(host.RefCount(key.object()), keyRefs);
}

// A value object must keep its name and its key; a host that cannot add
// those references gets no object rather than one that gives back too much.
TEST_F(RegValue, NoValueObjectWhenTheHostCannotLockTheKey) {
  Put("v", REG_SZ, std::string("x\0", 2));
  Value key = ScratchKey();
  // With REALLockObject withheld, the parent key cannot be held, so Value and ValueItem both
  // answer nil, even for the default value.
  host.SetPolicy(rbhost::ServicePolicy().Withhold(rbhost::Service::REALLockObject));
  EXPECT_TRUE(host.Call(key.object(), "Value", {Int(0)}).IsNil());
  EXPECT_TRUE(host.Call(key.object(), "ValueItem", {Value::NilString()}).IsNil());
}

TEST_F(RegValue, NoNamedValueObjectWhenTheHostCannotLockTheName) {
  Put("v", REG_SZ, std::string("x\0", 2));
  Value key = ScratchKey();
  // Withholding REALLockString fails only a named ValueItem.
  host.SetPolicy(rbhost::ServicePolicy().Withhold(rbhost::Service::REALLockString));
  EXPECT_TRUE(host.Call(key.object(), "ValueItem", {Str("v")}).IsNil());
  EXPECT_FALSE(host.Call(key.object(), "ValueItem", {Value::NilString()}).IsNil()) << "a nil name needs none";
  EXPECT_FALSE(host.Call(key.object(), "Value", {Int(0)}).IsNil()) << "an enumerated name is built, not locked";
}

// An instance from NewInstance has no key. Reads give nil or 0, and writes and Delete change
// nothing, so the stored default value survives.
TEST_F(RegValue, AnObjectMadeWithNewDoesNothing) {
  Put("", REG_SZ, std::string("untouched\0", 10));
  Value v = Value::AdoptObject(host.NewInstance("RegistryValueZPX"));
  for (const char* p : {"asString", "asBinaryString"}) EXPECT_EQ(Text(v, p), "<nil>") << p;
  EXPECT_EQ(BlockText(v), "<nil>");
  EXPECT_EQ(Integer(v, "asLong32"), 0);
  EXPECT_EQ(host.Get(v.object(), "asLong64").real(), 0.0);
  EXPECT_EQ(Integer(v, "Size"), 0) << "the integer getters leave an invalid object alone";
  host.Set(v.object(), "asString", Str("x"));
  host.Set(v.object(), "asLong32", Int(1));
  host.Call(v.object(), "SetBinaryStr", {Int(1), Str("x")});
  EXPECT_FALSE(host.Call(v.object(), "Delete").boolean());
  EXPECT_EQ(Integer(v, "Type"), 0);
  EXPECT_TRUE(Get("").exists);
  // None of the calls above made the plug-in create an object through the host.
  EXPECT_EQ(host.CallCount(rbhost::Service::PluginNewInstance), 0);
}

}  // namespace
}  // namespace winregtest
