// resource_fork_plugin's profile: six inert stream functions. Whatever
// they are given, there is no stream: -1 where a number is answered, an empty
// string from a read (nil when the host builds no strings).
#include "profiles.h"

namespace rbcheck::profiles {

Profile ResourceForkProfile(rbhost::Host& host, Fixtures&) {
  Profile s;
  s.check = [&host](const Member& m, const rbhost::Value&, const std::vector<rbhost::Value>&,
                    const rbhost::Value& result, const Conditions& c) -> std::string {
    switch (m.declaration->result) {
      case rbhost::BasicType::Integer: return result.integer() == -1 ? "" : "a stream number other than -1";
      case rbhost::BasicType::String:
        if (c.Lacks("REALBuildString")) return result.IsNil() ? "" : "a string although the host builds none";
        if (result.IsNil()) return "nil instead of an empty string";
        return host.Text(result.string()).empty() ? "" : "a read that gave bytes";
      default: return "";
    }
  };
  return s;
}

}  // namespace rbcheck::profiles
