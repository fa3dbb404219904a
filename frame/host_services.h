// Lazily bound host services.
//
// Each stub looks its service up through the resolver on first use and keeps
// the answer in its own slot. A null answer is not remembered, so the stub asks
// again next time; once bound, the resolver is never asked for it again. An
// unbound service gives its empty result (null, 0, false, 0.0, or nothing).
//
// The stubs are inline: a plug-in contains exactly the stubs its code calls.
#pragma once

#include "plugin_abi.h"

namespace frame {

// The resolver slot: written by REALPluginMain, read by every stub.
extern HostResolver g_resolver;

template <typename Fn>
inline Fn BindService(void*& slot, const char* name) {
  if (slot == nullptr && g_resolver != nullptr) slot = g_resolver(name);
  return reinterpret_cast<Fn>(slot);
}

template <typename T>
inline T EmptyResult() {
  return T();
}

}  // namespace frame

namespace host {

// Offers<Name>() binds the service like a call would and says whether the
// host has it: for a function that must not go on without a service whose
// absence its result cannot show (one that keeps a reference it could not add).
#define HOST_SERVICE(Name, Result, Params, Args)                                         \
  using Name##_fn = Result(RB_CDECL*) Params;                                            \
  inline void* Name##_slot;                                                              \
  inline Result Name Params {                                                            \
    if (auto bound = frame::BindService<Name##_fn>(Name##_slot, #Name)) return bound Args; \
    return frame::EmptyResult<Result>();                                                 \
  }                                                                                      \
  inline bool Offers##Name() { return frame::BindService<Name##_fn>(Name##_slot, #Name) != nullptr; }
#include "host_services.def"
#undef HOST_SERVICE

}  // namespace host
