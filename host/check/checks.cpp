#include "checks.h"

#include "host.h"

namespace rbcheck {

const std::vector<std::string>& MakingServices() {
  static const std::vector<std::string> makers = {"PluginNewInstance", "REALBuildString", "newMemoryBlock",
                                                  "REALpathFromFolderItem", "FolderItemFromPath"};
  return makers;
}

const std::vector<CheckInfo>& AllChecks() {
  static const std::vector<CheckInfo> checks = [] {
    std::vector<CheckInfo> c = {
        {"records", 1,
         "every record well formed: version 5, names and declarations that parse and name known types, functions in "
         "the plug-in's code, direct fields inside the instance data, counts that match"},
        {"load", 1,
         "one undecorated REALPluginMain export; the DLL loads, announces interface version 5 and registers, "
         "within the time-out"},
        {"services", 1, "asks only for services the host offers (a warning names any other)"},
        {"members", 1,
         "every member called with normal and hostile arguments of each declared type: no crash or hang, every "
         "reference held as before, string arguments' bytes unchanged, results live and of the declared type, heaps "
         "valid"},
        {"process", 2,
         "every member called as in members, the process left as it was after each call: current folder, "
         "environment, x87 and SSE control, error modes, unhandled-exception filter, the thread's COM apartment, "
         "C runtime and thread locales, standard handles; a thread it leaves running is a warning"},
        {"random-arguments", 6, "every member called with seeded random arguments, more at each level"},
        {"null-resolver", 3, "a resolver that answers null to every name: every member still reachable answers"},
    };
    for (const char* service : rbhost::kServiceNames) {
      c.push_back({std::string("withheld.") + service, 3,
                   std::string("the host withholds ") + service +
                       ": the rest registers, it is asked for again at each use, every member answers"});
    }
    for (const std::string& service : MakingServices())
      c.push_back({"nil." + service, 4, service + " answers nil: every member answers"});
    c.push_back({"nil.all", 4, "every service that makes a string or an object answers nil: every member answers"});
    c.push_back({"flatness", 2,
                 "handles, GDI objects, memory and references flat over many calls of each member (more calls, and so smaller "
                 "leaks seen, at each level)"});
    c.push_back({"unload", 1,
                 "unloading runs the static destructors without fault and leaves no handle behind, nor a thread "
                 "that a member started (those the process check saw, started again) still running"});
    return c;
  }();
  return checks;
}

const CheckInfo* FindCheck(const std::string& id) {
  for (const CheckInfo& c : AllChecks()) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

bool Matches(const std::string& pattern, const std::string& id) {
  return pattern == id || (id.size() > pattern.size() && id.compare(0, pattern.size(), pattern) == 0 &&
                           id[pattern.size()] == '.');
}

bool IsKnownPattern(const std::string& pattern) {
  for (const CheckInfo& c : AllChecks()) {
    if (Matches(pattern, c.id)) return true;
  }
  return false;
}

}  // namespace rbcheck
