#include "options.h"

#include <algorithm>

#include "checks.h"

namespace rbcheck {

bool Options::Selects(const std::string& id) const {
  const Check* info = FindCheck(id);
  if (!info || info->level > strictness) return false;
  auto matches = [&](const std::vector<std::string>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return Matches(p, id); });
  };
  return (only.empty() || matches(only)) && !matches(skip);
}

bool Options::SkipsMember(const rbhost::Member& m) const {
  const std::string name = m.BasicName();
  return std::any_of(skipMemberNames.begin(), skipMemberNames.end(),
                     [&](const std::string& s) { return rbhost::SameName(s, name); });
}

}  // namespace rbcheck
