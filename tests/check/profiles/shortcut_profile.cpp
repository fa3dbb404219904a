// shortcut_plugin's profile: CreateLinkFile writes a file, so every
// shortcut name it is given is made to lie in the scratch folder.
#include "files.h"
#include "profiles.h"

namespace rbcheck::profiles {

namespace {
constexpr int32_t kSaved = 0;
constexpr int32_t kNotSaved = -17030;
constexpr int32_t kNoLinkObject = -17031;
}  // namespace

Profile ShortcutProfile(rbhost::Host& host, Fixtures& fx) {
  Profile s;
  s.normalArguments = [&host, &fx](const Member&) {
    return std::vector<rbhost::Value>{rbhost::Value::AdoptString(host.NewString(fx.existingFile)),
                                      rbhost::Value::AdoptString(host.NewString("normal.lnk"))};
  };
  // toPath: a name inside the scratch folder (nil stays nil).
  s.adjust = [&host, &fx](const Member&, std::vector<rbhost::Value>& args) {
    if (args.size() == 2 && args[1].string())
      args[1] = rbhost::Value::AdoptString(host.NewString(fx.scratchPath + "\\" + host.Text(args[1].string())));
  };
  s.check = [&host, &fx](const Member&, const rbhost::Value&, const std::vector<rbhost::Value>& args,
                         const rbhost::Value& result, const Conditions&) -> std::string {
    const int32_t code = result.integer();
    if (code != kSaved && code != kNotSaved && code != kNoLinkObject) return "a code that means nothing";
    const std::string from = TextOf(host, args[0]);
    const std::string to = TextOf(host, args[1]);
    if (from == fx.existingFile && to == fx.scratchPath + "\\normal.lnk") {
      if (code != kSaved) return "the normal shortcut was not saved";
      if (!rbcheck::FileExists(to)) return "saved, but no file at " + to;
    }
    // No name at all, or one longer than a path can be: never saved.
    if ((args[1].IsNil() || to.size() >= MAX_PATH) && code != kNotSaved) return "a shortcut without a usable name";
    return "";
  };
  return s;
}

}  // namespace rbcheck::profiles
