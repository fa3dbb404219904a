// What the frame's lazily bound stubs cost once bound: host::Name(...) (test
// the slot, call through it) against calling the entry point the resolver
// gave, for services of several shapes. Both sides reach the same host code.
#include <cstring>

#include "bench.h"
#include "host.h"
#include "host_services.h"

namespace frame {
HostResolver g_resolver;  // the stubs compiled into this program read it
}

namespace {

template <typename Fn>
Fn EntryPoint(const char* name) {
  // Through a volatile word, so that the compiler cannot see the target.
  void* volatile entry = frame::g_resolver(name);
  return reinterpret_cast<Fn>(entry);
}

}  // namespace

int main(int argc, char** argv) {
  bench::ParseArguments(argc, argv);
  rbhost::Host host;
  bench::WatchHost(host);
  frame::g_resolver = rbhost::Host::Resolver();
  HostString text = host.NewString("benchmark text");
  HostObject block = host.NewMemoryBlock(64);

  auto getSize = EntryPoint<host::memoryBlockGetSize_fn>("memoryBlockGetSize");
  auto getPtr = EntryPoint<host::memoryBlockGetPtr_fn>("memoryBlockGetPtr");
  auto version = EntryPoint<host::REALGetRBVersion_fn>("REALGetRBVersion");
  auto cString = EntryPoint<host::StringGetCString_fn>("StringGetCString");
  auto lock = EntryPoint<host::REALLockString_fn>("REALLockString");
  auto unlock = EntryPoint<host::REALUnlockString_fn>("REALUnlockString");

  // Both ways reach the same service and must answer alike.
  if (host::memoryBlockGetSize(block) != getSize(block) || getSize(block) != 64)
    bench::Fail("memoryBlockGetSize: %d through the stub, %d direct", host::memoryBlockGetSize(block), getSize(block));
  if (host::memoryBlockGetPtr(block) != getPtr(block) || getPtr(block) == nullptr)
    bench::Fail("memoryBlockGetPtr differs between the stub and the entry point");
  if (host::REALGetRBVersion() != version()) bench::Fail("REALGetRBVersion differs between the stub and the entry point");
  if (host::StringGetCString(text) != cString(text) || std::strcmp(cString(text), "benchmark text") != 0)
    bench::Fail("StringGetCString differs between the stub and the entry point");

  bench::Rounds r;
  r.callsPerRound = 20000;
  bench::PrintLine("stub memoryBlockGetSize",
                   bench::Compare([&] { bench::Keep(host::memoryBlockGetSize(block)); },
                                  [&] { bench::Keep(getSize(block)); }, r));
  bench::PrintLine("stub memoryBlockGetPtr",
                   bench::Compare([&] { bench::Keep(host::memoryBlockGetPtr(block)); },
                                  [&] { bench::Keep(getPtr(block)); }, r));
  bench::PrintLine("stub REALGetRBVersion (double result)",
                   bench::Compare([&] { bench::Keep(host::REALGetRBVersion()); }, [&] { bench::Keep(version()); }, r));
  bench::PrintLine("stub StringGetCString",
                   bench::Compare([&] { bench::Keep(host::StringGetCString(text)); },
                                  [&] { bench::Keep(cString(text)); }, r));
  bench::PrintLine("stub REALLockString + REALUnlockString",
                   bench::Compare(
                       [&] {
                         host::REALLockString(text);
                         host::REALUnlockString(text);
                       },
                       [&] {
                         lock(text);
                         unlock(text);
                       },
                       r));

  if (host.RefCount(text) != 1) bench::Fail("the lock and unlock pairs left %d references", host.RefCount(text));
  host.Release(text);
  host.Release(block);
  if (host.LiveReferences() != 0) bench::Fail("%d references still held", host.LiveReferences());
  return bench::ExitStatus();
}
