#include "unload_threads.h"

#include "call_guard.h"
#include "process_state.h"

namespace rbcheck {

std::map<DWORD, std::string> StartThreadsOf(rbhost::Host& host, const CheckRun& run,
                                            const std::vector<std::string>& members) {
  std::map<DWORD, std::string> started;
  if (members.empty()) return started;
  Fixtures fixtures(host, "rbcheck");
  Profile profile = run.options->profile ? run.options->profile(host, fixtures) : Profile();
  const std::vector<Member> all = Discover(host, host.Registrations());
  CallGuard guard;
  for (const Member& m : all) {
    if (!m.unreachable.empty() || run.options->SkipsMember(m)) continue;
    const std::string name = m.BasicName();
    bool wanted = false;
    for (const std::string& s : members) wanted = wanted || rbhost::SameName(s, name);
    if (!wanted) continue;
    auto call = NormalCall(host, fixtures, profile, m);
    const std::set<DWORD> before = ThreadIds();
    guard.Enter(name, "", "a normal host, before unloading");
    call();
    guard.Leave();
    const HMODULE plugin = ModuleOf(m.function);
    for (DWORD id : ThreadIds()) {
      HMODULE module = nullptr;
      ThreadStart(id, &module);
      if (!before.count(id) && PluginsThread(module, plugin)) started[id] = name;
    }
  }
  if (profile.cleanUp) profile.cleanUp();
  return started;
}

std::vector<Finding> StillRunning(const std::map<DWORD, std::string>& threads) {
  std::vector<Finding> findings;
  for (const auto& [id, member] : threads) {
    HANDLE thread = OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, id);
    if (!thread) continue;  // gone
    DWORD code = 0;
    const bool running = GetExitCodeThread(thread, &code) && code == STILL_ACTIVE &&
                         WaitForSingleObject(thread, 0) == WAIT_TIMEOUT;
    CloseHandle(thread);
    if (running)
      findings.push_back(Finding{Status::Failed, member, "",
                                 "a thread it started (id " + std::to_string(id) +
                                     ") still runs after the plug-in was unloaded, its code gone from under it"});
  }
  return findings;
}

}  // namespace rbcheck
