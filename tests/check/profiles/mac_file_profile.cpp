// mac_file_plugin's profile: inert folder item and volume entries with
// fixed answers, whatever they are given, and launching, which the folder
// items of the checks (text files, folders, missing and odd paths in the
// scratch folder) can never turn into a started program.
#include "profiles.h"

namespace rbcheck::profiles {

namespace {

// The fixed answer of each inert entry, by name (overloads answer alike).
struct FixedAnswer {
  const char* name;
  int32_t integer;  // for Integer and Boolean results; object results are nil
};
const FixedAnswer kFixedAnswers[] = {
    {"CreatorApp", 0},       {"IconFromTC", 0},      {"OpenWithApp", 0},        {"IsOnRemoteVolume", 0},
    {"IsEjectableVolume", 0}, {"GetFileFlags", -1},   {"SetFileFlags", -1},      {"GetFolderFlags", -1},
    {"SetFolderFlags", -1},  {"GetFileAttribute", -1}, {"IsFileOpen", 0},        {"IsResourceForkOpen", 0},
    {"VolGetFolderItemID", 0}, {"FinderLabel", 0},   {"Comment", 0},            {"VolResolveID", 0},
    {"NewVolumeFolderitem", 0}, {"NewFolderItem", 0},
};

}  // namespace

Profile MacFileProfile(rbhost::Host&, Fixtures&) {
  Profile s;
  s.check = [](const Member& m, const rbhost::Value&, const std::vector<rbhost::Value>&,
               const rbhost::Value& result, const Conditions&) -> std::string {
    if (m.kind == MemberKind::ExtensionSetter) return "";
    for (const auto& fixed : kFixedAnswers) {
      if (!rbhost::SameName(m.declaration->name, fixed.name)) continue;
      switch (result.type()) {
        case rbhost::BasicType::Integer:
          return result.integer() == fixed.integer ? "" : "not its fixed answer " + std::to_string(fixed.integer);
        case rbhost::BasicType::Boolean: return result.boolean() == (fixed.integer != 0) ? "" : "not its fixed answer";
        default: return result.IsNil() ? "" : "not nil";
      }
    }
    return "";  // ZPXLaunch and Launch: WinExec's answer, checked by not crashing
  };
  return s;
}

}  // namespace rbcheck::profiles
