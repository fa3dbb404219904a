// What the tests know of each of our plug-ins beyond the host contract: the
// receivers, normal arguments and scratch-area rewrites each needs, and the
// answers each member must give. One profile per deliverable.
#pragma once

#include <string>

#include "fixtures.h"
#include "profile.h"

namespace rbcheck::profiles {

Profile ShellProfile(rbhost::Host& host, Fixtures& fixtures);
Profile WinregProfile(rbhost::Host& host, Fixtures& fixtures);
Profile SysinfoProfile(rbhost::Host& host, Fixtures& fixtures);
Profile SpecialFoldersProfile(rbhost::Host& host, Fixtures& fixtures);
Profile ShortcutProfile(rbhost::Host& host, Fixtures& fixtures);
Profile MacFileProfile(rbhost::Host& host, Fixtures& fixtures);
Profile ResourceForkProfile(rbhost::Host& host, Fixtures& fixtures);

// The profile of the plug-in `dll` names (a file name or a path, in any
// case), or an empty maker when it is none of ours.
ProfileMaker ProfileFor(const std::string& dll);

}  // namespace rbcheck::profiles
