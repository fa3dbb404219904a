#include "checks.h"

#include "scenarios.h"

namespace rbcheck {

using rbhost::Service;

const std::vector<Service>& MakingServices() {
  static const std::vector<Service> makers = {Service::PluginNewInstance, Service::REALBuildString,
                                              Service::newMemoryBlock, Service::REALpathFromFolderItem,
                                              Service::FolderItemFromPath};
  return makers;
}

const char* ServiceName(Service service) { return rbhost::kServiceNames[static_cast<size_t>(service)]; }

const std::vector<Check>& AllChecks() {
  static const std::vector<Check> checks = [] {
    std::vector<Check> c = {
        {"records", 1,
         "every record well formed: version 5, names and declarations that parse and name known types, functions in "
         "the plug-in's code, direct fields inside the instance data, counts that match",
         {},
         nullptr},
        {"load", 1,
         "one undecorated REALPluginMain export; the DLL loads, announces interface version 5 and registers, "
         "within the time-out",
         {},
         CheckLoad},
        {"services", 1, "asks only for services the host offers (a warning names any other)", {}, CheckServices, true},
        {"members", 1,
         "every member called with normal and hostile arguments of each declared type: no crash or hang, every "
         "reference held as before, string arguments' bytes unchanged, results live and of the declared type, heaps "
         "valid",
         {},
         CheckMembers},
        {"process", 2,
         "every member called as in members, the process left as it was after each call: current folder, "
         "environment, x87 and SSE control, error modes, unhandled-exception filter, the thread's COM apartment, "
         "C runtime and thread locales, standard handles; a thread it leaves running is a warning",
         {},
         CheckProcess},
        {"random-arguments", 6, "every member called with seeded random arguments, more at each level", {},
         CheckRandomArguments},
        {"null-resolver", 3, "a resolver that answers null to every name: every member still reachable answers", {},
         CheckNullResolver},
    };
    for (size_t i = 0; i < rbhost::kServiceCount; ++i) {
      const Service service = static_cast<Service>(i);
      const std::string name = ServiceName(service);
      c.push_back({"withheld." + name, 3, "the host withholds " + name + ": the rest registers, and every member answers",
                   {service}, CheckWithheld});
    }
    for (Service service : MakingServices()) {
      const std::string name = ServiceName(service);
      c.push_back({"nil." + name, 4, name + " answers nil: every member answers", {service}, CheckNil});
    }
    c.push_back({"nil.all", 4, "every service that makes a string or an object answers nil: every member answers",
                 MakingServices(), CheckNil});
    c.push_back({"flatness", 2,
                 "handles, GDI objects, memory and references flat over many calls of each member (more calls, and "
                 "so smaller leaks seen, at each level)",
                 {}, CheckFlat});
    c.push_back({"unload", 1,
                 "unloading runs the static destructors without fault and leaves no handle behind, nor a thread "
                 "that a member started (those the process check saw, started again) still running",
                 {}, CheckUnload});
    return c;
  }();
  return checks;
}

const Check* FindCheck(const std::string& id) {
  for (const Check& c : AllChecks()) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

bool Matches(const std::string& pattern, const std::string& id) {
  return pattern == id || (id.size() > pattern.size() && id.compare(0, pattern.size(), pattern) == 0 &&
                           id[pattern.size()] == '.');
}

bool IsKnownPattern(const std::string& pattern) {
  for (const Check& c : AllChecks()) {
    if (Matches(pattern, c.id)) return true;
  }
  return false;
}

}  // namespace rbcheck
