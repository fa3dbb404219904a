// Record calls on i686: cdecl, 32-bit stack words.
#include <cstring>

#include "record_call.h"

namespace rbhost {

namespace {

constexpr uint32_t kBooleanHighBits = 0xA5A5A500u;

// cdecl lets the caller push more words than the callee reads and clean them
// up itself, so any record function can be called with 16 words.
using WordFunction = uint32_t(RB_CDECL*)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                         uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                         uint32_t, uint32_t);
using DoubleFunction = double(RB_CDECL*)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                         uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                         uint32_t, uint32_t);
static_assert(CallArguments::kMaxSlots == 16);

}  // namespace

void CallArguments::AddInteger(int32_t v) {
  if (Reserve(1)) slots_[count_++] = static_cast<uint32_t>(v);
}

void CallArguments::AddBoolean(bool v) {
  if (Reserve(1)) slots_[count_++] = kBooleanHighBits | (v ? 1u : 0u);
}

void CallArguments::AddDouble(double v) {
  if (!Reserve(2)) return;
  std::memcpy(&slots_[count_], &v, sizeof v);
  count_ += 2;
}

void CallArguments::AddPointer(const void* p) {
  if (Reserve(1)) slots_[count_++] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

uintptr_t CallArguments::CallForWord(RecordFunction function) const {
  const uint32_t* w = slots_;
  return reinterpret_cast<WordFunction>(function)(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9],
                                                   w[10], w[11], w[12], w[13], w[14], w[15]);
}

double CallArguments::CallForDouble(RecordFunction function) const {
  const uint32_t* w = slots_;
  return reinterpret_cast<DoubleFunction>(function)(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9],
                                                     w[10], w[11], w[12], w[13], w[14], w[15]);
}

}  // namespace rbhost
