// A test-only plug-in with one of each kind of member, so that `rbhost`
// can be tested without the project's plug-ins: direct and accessor
// properties of every type, overloads by count and by type, object
// arguments and results, extensions of the host's classes, an event.
#include <windows.h>

#include <cstring>

#include "host_services.h"
#include "host_strings.h"
#include "text_builders.h"
#include "plugin_main.h"
#include "sample_data.h"

// These are declared ahead so that the record tables below can take their addresses. Counter
// members take the instance first, extension members take the extended object, and globals take
// only their arguments.
static int32_t RB_CDECL Doubled(HostObject self, int32_t);
static void RB_CDECL SetTotal(HostObject self, int32_t, int32_t value);
static void RB_CDECL AddOne(HostObject self);
static void RB_CDECL AddN(HostObject self, int32_t n);
static void RB_CDECL AddTimes(HostObject self, int32_t n, int32_t times);
static HostString RB_CDECL Describe(HostObject self);
static double RB_CDECL Mean(HostObject self, double a, double b);
static uint8_t RB_CDECL Negate(HostObject self, uint8_t b);
static HostString RB_CDECL PathOf(HostObject self, HostObject item);
static HostObject RB_CDECL Twin(HostObject self);
static void RB_CDECL CounterDestructor(HostObject self);
static HostString RB_CDECL Shout(HostObject item);
static int32_t RB_CDECL HasHandle(HostObject window);
static int32_t RB_CDECL GetTag(HostObject window);
static void RB_CDECL SetTag(HostObject window, int32_t tag);
static int32_t RB_CDECL TwiceInteger(int32_t n);
static HostString RB_CDECL TwiceString(HostString s);
static HostString RB_CDECL Greeting();
static HostObject RB_CDECL MakeBlock(int32_t size);
static int32_t RB_CDECL BlockSum(HostObject block);
static HostObject RB_CDECL NewCounter();

// Each direct property names its field by offsetof into CounterData, so the host reads and writes
// that offset itself. Total pairs a direct getter with the SetTotal function. Doubled has only a
// getter function and no setter.
static PropertyRecord counterProperties[] = {
    {0, "Count", "Integer", 0, RB_DIRECT_FIELD, RB_DIRECT_FIELD, offsetof(CounterData, count), 0, 0, 0},
    {0, "Label", "String", 0, RB_DIRECT_FIELD, RB_DIRECT_FIELD, offsetof(CounterData, label), 0, 0, 0},
    {0, "Ratio", "Double", 0, RB_DIRECT_FIELD, RB_DIRECT_FIELD, offsetof(CounterData, ratio), 0, 0, 0},
    {0, "Flag", "Boolean", 0, RB_DIRECT_FIELD, RB_DIRECT_FIELD, offsetof(CounterData, flag), 0, 0, 0},
    {0, "Total", "Integer", 0, RB_DIRECT_FIELD, RB_FUNCTION(SetTotal), offsetof(CounterData, total), 0, 0, 0},
    {0, "Doubled", "Integer", 2, RB_FUNCTION(Doubled), nullptr, 0, 0, 0, 0},
};
// The three "Add" entries share one name and differ only in argument count, as their declarations
// show.
static MethodRecord counterMethods[] = {
    {RB_FUNCTION(AddOne), nullptr, "Add"},
    {RB_FUNCTION(AddN), nullptr, "Add(n as integer)"},
    {RB_FUNCTION(AddTimes), nullptr, "Add(n as integer, times as integer)"},
    {RB_FUNCTION(Describe), nullptr, "Describe() as string"},
    {RB_FUNCTION(Mean), nullptr, "Mean(a as double, b as double) as double"},
    {RB_FUNCTION(Negate), nullptr, "Negate(b as boolean) as boolean"},
    {RB_FUNCTION(PathOf), nullptr, "PathOf(f as folderitem) as string"},
    {RB_FUNCTION(Twin), nullptr, "Twin as Counter"},
};
static EventRecord counterEvents[] = {
    {"Changed()", 0},
};
// The counts 6, 8 and 1 must equal the lengths of the arrays they follow, because the record holds
// each pointer and count separately. sizeof(CounterData) is the size that Data() later views each
// instance as.
static ClassRecord counterClass = {kRecordVersion, "Counter", nullptr, sizeof(CounterData), 0, nullptr,
                                   RB_FUNCTION(CounterDestructor), counterProperties, 6, counterMethods, 8,
                                   counterEvents, 1, 0, 0, 0, 0, 0};
// SampleFailure only names RuntimeException as its base. It has no instance data, members,
// constructor or destructor.
static ClassRecord failureClass = {kRecordVersion, "SampleFailure", "RuntimeException", 0, 0, nullptr, nullptr,
                                   nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0};

static MethodRecord folderItemMethods[] = {
    {RB_FUNCTION(Shout), nullptr, "Shout as string"},
};
// An extension record names an existing host class and adds methods to it. It has no instance
// size, so Shout and the window members work through host services or globals, never through
// plug-in data.
static ClassRecord folderItemExtension = {kRecordVersion, "folderitem", nullptr, 0, 0, nullptr, nullptr, nullptr, 0,
                                          folderItemMethods, 1, nullptr, 0, 0, 0, 0, 0, 0};
// Tag has both a getter and a setter, while HasHandle has only a getter.
static MethodRecord windowMethods[] = {
    {RB_FUNCTION(HasHandle), nullptr, "HasHandle as integer"},
    {RB_FUNCTION(GetTag), RB_FUNCTION(SetTag), "Tag as integer"},
};
static ClassRecord windowExtension = {kRecordVersion, "window", nullptr, 0, 0, nullptr, nullptr, nullptr, 0,
                                      windowMethods, 2, nullptr, 0, 0, 0, 0, 0, 0};

// Twice is overloaded by argument type: one form takes an integer and the other a string.
static MethodRecord globalMethods[] = {
    {RB_FUNCTION(TwiceInteger), nullptr, "Twice(n as integer) as integer"},
    {RB_FUNCTION(TwiceString), nullptr, "Twice(s as string) as string"},
    {RB_FUNCTION(Greeting), nullptr, "Greeting as string"},
    {RB_FUNCTION(MakeBlock), nullptr, "MakeBlock(size as integer) as memoryblock"},
    {RB_FUNCTION(BlockSum), nullptr, "BlockSum(m as memoryblock) as integer"},
    {RB_FUNCTION(NewCounter), nullptr, "NewCounter as Counter"},
};

// All record arrays are static, so the pointers passed here stay valid after this function
// returns. Global methods are registered one at a time, in table order.
void RegisterPluginContents() {
  host::PluginRegisterClass(&failureClass);
  host::PluginRegisterClass(&counterClass);
  host::PluginRegisterClassExtension(&folderItemExtension);
  host::PluginRegisterClassExtension(&windowExtension);
  for (auto& m : globalMethods) host::PluginRegisterMethod(&m);
}

// Every Counter member reaches its fields through this view of the instance, taken against
// counterClass.
static CounterData* Data(HostObject self) { return InstanceData<CounterData>(self, counterClass); }

// The unnamed int32 is the extra argument passed to function accessors, and it is unused here.
// Example: with count 21, Doubled gives 42.
static int32_t RB_CDECL Doubled(HostObject self, int32_t) { return Data(self)->count * 2; }
// Total keeps what it is given, but never less than 0.
static void RB_CDECL SetTotal(HostObject self, int32_t, int32_t value) { Data(self)->total = value < 0 ? 0 : value; }
static void RB_CDECL AddOne(HostObject self) { Data(self)->count += 1; }
static void RB_CDECL AddN(HostObject self, int32_t n) { Data(self)->count += n; }
static void RB_CDECL AddTimes(HostObject self, int32_t n, int32_t times) { Data(self)->count += n * times; }

// "Label=Count", with the label's own text.
static HostString RB_CDECL Describe(HostObject self) {
  // The buffer holds 300 bytes. The label is added only when it is shorter than 200 characters,
  // which leaves room for "=" and an int32 of up to 11 characters (-2147483648). A label "ab" with
  // count 7 gives "ab=7". A 250-character label gives "=7".
  char text[300];
  // Appending "" starts the text empty and gives the position to write at.
  char* end = frame::AppendText(text, "");
  const char* label = frame::StringText(Data(self)->label);
  if (std::strlen(label) < 200) end = frame::AppendText(end, label);
  end = frame::AppendText(end, "=");
  frame::AppendDecimal(end, Data(self)->count);
  return frame::StringFromText(text, 0);
}

// Example: Mean(1, 4) is 2.5.
static double RB_CDECL Mean(HostObject, double a, double b) { return (a + b) / 2; }
// Any nonzero byte counts as true, so Negate(2) gives 0 and Negate(0) gives 1.
static uint8_t RB_CDECL Negate(HostObject, uint8_t b) { return b ? 0 : 1; }
static HostString RB_CDECL PathOf(HostObject, HostObject item) { return host::REALpathFromFolderItem(item); }

// A new Counter with the same count.
static HostObject RB_CDECL Twin(HostObject self) {
  // If PluginNewInstance returns null, nothing is copied and null is returned. Only count is
  // copied; the twin's other fields keep their starting values.
  HostObject twin = host::PluginNewInstance("Counter");
  if (twin) Data(twin)->count = Data(self)->count;
  return twin;
}

static void RB_CDECL CounterDestructor(HostObject) {}

// The item's path in capitals.
static HostString RB_CDECL Shout(HostObject item) {
  // The path's text is copied, then the path is unlocked, so Shout returns a fresh string and
  // keeps no reference. Copying stops at MAX_PATH - 1 characters. Only a to z are raised by 32;
  // other bytes pass unchanged, so "c:\dir" becomes "C:\DIR".
  HostString path = host::REALpathFromFolderItem(item);
  char text[MAX_PATH] = {};
  const char* p = frame::StringText(path);
  for (int i = 0; p[i] && i < MAX_PATH - 1; ++i) text[i] = (p[i] >= 'a' && p[i] <= 'z') ? p[i] - 32 : p[i];
  host::REALUnlockString(path);
  return frame::StringFromText(text, 0);
}

static int32_t RB_CDECL HasHandle(HostObject window) {
  // The result is 1 only when the handle is non-null, is not -1 (INVALID_HANDLE_VALUE), and
  // IsWindow accepts it. Otherwise it is 0, which suits the integer declaration.
  void* handle = host::REALGetWindowHandle(window);
  return handle && handle != reinterpret_cast<void*>(static_cast<intptr_t>(-1)) && IsWindow(static_cast<HWND>(handle)) ? 1 : 0;
}

// One tag for all windows: enough to see that the setter is reached.
static int32_t windowTag = 0;
static int32_t RB_CDECL GetTag(HostObject) { return windowTag; }
static void RB_CDECL SetTag(HostObject, int32_t tag) { windowTag = tag; }

static int32_t RB_CDECL TwiceInteger(int32_t n) { return n * 2; }
static HostString RB_CDECL TwiceString(HostString s) {
  int32_t n = frame::StringLength(s);
  // A nil or empty string, or one over 1000 bytes, gives nil. At most 2000 bytes are written into
  // text[2001]. Because the bytes are copied with memcpy and built with an explicit length, zero
  // bytes inside s survive. Example: "ab" gives "abab".
  if (n <= 0 || n > 1000) return nullptr;
  char text[2001];
  std::memcpy(text, frame::StringText(s), n);
  std::memcpy(text + n, frame::StringText(s), n);
  return frame::StringFromBytes(text, 2 * n, 0);
}
static HostString RB_CDECL Greeting() { return frame::StringFromText("hello", 0); }

// A block of `size` bytes holding 1, 2, 3...
static HostObject RB_CDECL MakeBlock(int32_t size) {
  // For size 3 the block holds 1, 2, 3. The values wrap through uint8_t, so byte 256 holds 0. With
  // a null pointer or a size of zero or less, nothing is written.
  HostObject block = host::newMemoryBlock(size);
  auto* bytes = static_cast<uint8_t*>(host::memoryBlockGetPtr(block));
  for (int32_t i = 0; bytes && i < size; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  return block;
}

static int32_t RB_CDECL BlockSum(HostObject block) {
  auto* bytes = static_cast<const uint8_t*>(host::memoryBlockGetPtr(block));
  int32_t sum = 0;
  // With a null pointer the sum is 0. A block made by MakeBlock(3) sums to 6.
  for (int32_t i = 0; bytes && i < host::memoryBlockGetSize(block); ++i) sum += bytes[i];
  return sum;
}

// This returns a new Counter with its starting values; Twin makes one the same way, then copies
// count into it.
static HostObject RB_CDECL NewCounter() { return host::PluginNewInstance("Counter"); }
