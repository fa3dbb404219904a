// sysinfo_plugin's profile: six methods of the system object, no
// arguments, no side effects. Integers always answer; strings need the host
// to build them.
#include "profiles.h"

namespace rbcheck::profiles {

Profile SysinfoProfile(rbhost::Host& host, Fixtures&) {
  Profile s;
  s.check = [&host](const Member& m, const rbhost::Value&, const std::vector<rbhost::Value>&,
                    const rbhost::Value& result, const Conditions& c) -> std::string {
    if (m.declaration->result == rbhost::BasicType::Integer) return result.integer() != 0 ? "" : "a memory size of 0";
    if (c.Lacks("REALBuildString")) return result.IsNil() ? "" : "a string although the host builds none";
    if (result.IsNil()) return "nil although Windows answers";
    if (!c.Lacks("REALSetStringEncoding") && host.Encoding(result.string()) != 0) return "an encoding other than 0";
    return "";
  };
  return s;
}

}  // namespace rbcheck::profiles
