// special_folders_plugin's profile: 130 read-only folder functions. A
// domain code that is none of the three answers nil; so does every function
// when the host makes no folder items.
#include "profiles.h"

namespace rbcheck::profiles {

namespace {
constexpr int32_t kUserDomain = -32763;
constexpr int32_t kLocalDomain = -32765;
constexpr int32_t kSystemDomain = -32766;
}  // namespace

Profile SpecialFoldersProfile(rbhost::Host& host, Fixtures&) {
  Profile s;
  s.normalArguments = [](const Member&) { return std::vector<rbhost::Value>{rbhost::Value::Integer(kUserDomain)}; };
  s.check = [&host](const Member& m, const rbhost::Value&, const std::vector<rbhost::Value>& args,
                    const rbhost::Value& result, const Conditions& c) -> std::string {
    if (c.Lacks("FolderItemFromPath")) return result.IsNil() ? "" : "a folder item although the host makes none";
    if (!args.empty()) {
      const int32_t domain = args[0].integer();
      if (domain != kUserDomain && domain != kLocalDomain && domain != kSystemDomain && !result.IsNil())
        return "a folder for a domain code that selects none";
    }
    if (!result.IsNil() && host.PathOf(result.object()).empty()) return "a folder item without a path";
    if (m.declaration->parameters.empty() && result.IsNil()) return "no Windows folder";
    return "";
  };
  return s;
}

}  // namespace rbcheck::profiles
