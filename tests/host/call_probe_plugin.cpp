// A test-only plug-in whose functions report what the host passed them, so
// that typed calls can be checked on both builds: each kind of argument in
// each position (registers and stack on x86_64, words on i686), Double
// results, and the hostile bits a Boolean carries.
#include <cstddef>
#include <cstdint>

#include "host_strings.h"
#include "plugin_main.h"

struct GaugeData {
  double scale;  // direct Double field
};

static double RB_CDECL Weigh(int32_t a, double b, uint8_t c, double d, HostString e, double f, int32_t g);
static double RB_CDECL Halve(double x);
static double RB_CDECL Scaled(HostObject self, double x, int32_t n);
static int32_t RB_CDECL BooleanBits(uintptr_t word);
static uintptr_t RB_CDECL FalseWithHighBits();

static PropertyRecord gaugeProperties[] = {
    {0, "Scale", "Double", 0, RB_DIRECT_FIELD, RB_DIRECT_FIELD, offsetof(GaugeData, scale), 0, 0, 0},
};
static MethodRecord gaugeMethods[] = {
    {RB_FUNCTION(Scaled), nullptr, "Scaled(x as double, n as integer) as double"},
};
static ClassRecord gaugeClass = {kRecordVersion, "Gauge", nullptr, sizeof(GaugeData), 0, nullptr, nullptr,
                                 gaugeProperties, 1, gaugeMethods, 1, nullptr, 0, 0, 0, 0, 0, 0};
static MethodRecord globalMethods[] = {
    {RB_FUNCTION(Weigh), nullptr,
     "Weigh(a as integer, b as double, c as boolean, d as double, e as string, f as double, g as integer) as double"},
    {RB_FUNCTION(Halve), nullptr, "Halve(x as double) as double"},
    {RB_FUNCTION(BooleanBits), nullptr, "BooleanBits(b as boolean) as integer"},
    {RB_FUNCTION(FalseWithHighBits), nullptr, "FalseWithHighBits as boolean"},
};

void RegisterPluginContents() {
  host::PluginRegisterClass(&gaugeClass);
  for (auto& m : globalMethods) host::PluginRegisterMethod(&m);
}

// Each argument lands in its own decimal digit, so a value in the wrong
// place or of the wrong kind shows.
static double RB_CDECL Weigh(int32_t a, double b, uint8_t c, double d, HostString e, double f, int32_t g) {
  return a + b * 10 + (c != 0 ? 100 : 0) + d * 1000 + frame::StringLength(e) * 10000.0 + f * 100000 +
         g * 1000000.0;
}

static double RB_CDECL Halve(double x) { return x / 2; }

static double RB_CDECL Scaled(HostObject self, double x, int32_t n) {
  return InstanceData<GaugeData>(self, gaugeClass)->scale * x + n;
}

// The whole word a Boolean argument arrived in: its low byte, and flags for
// garbage above it (0x100) and in its top byte (0x200), where a word or
// register has one.
static int32_t RB_CDECL BooleanBits(uintptr_t word) {
  int32_t bits = static_cast<int32_t>(word & 0xFFu);
  if ((word >> 8) != 0) bits |= 0x100;
  if ((word >> (8 * sizeof word - 8)) != 0) bits |= 0x200;
  return bits;
}

// False in the low byte, everything above it set.
static uintptr_t RB_CDECL FalseWithHighBits() { return ~static_cast<uintptr_t>(0xFF); }

