// A test-only plug-in with the fault the lean-DLL check exists for: one
// `new (std::nothrow)`, which links libstdc++'s exception and unwinding
// machinery into a library built without exceptions.
#include <new>

#include "host_services.h"
#include "plugin_main.h"
#include "records.h"

static int32_t RB_CDECL Allocate(int32_t size) {
  char* bytes = new (std::nothrow) char[size > 0 ? size : 1];
  const bool made = bytes != nullptr;
  delete[] bytes;
  return made ? 1 : 0;
}

static MethodRecord globalMethods[] = {
    RB_METHOD(Allocate, "Allocate(size as integer) as integer"),
};

void RegisterPluginContents() {
  for (auto& m : globalMethods) host::PluginRegisterMethod(&m);
}
