// Runs cases of this test program under Wine's Windows 98 emulation, where
// GetVersionExA reports the non-NT platform (id 1).
//
// Wine picks the emulated version by program name, so the program runs again
// as a copy under another name whose per-application "Version" is "win98".
// The selected cases skip themselves unless RunningAsWin98().
#pragma once

#include <string>

#include "child_process.h"

namespace rbtest {

// True when GetVersionExA says platform 1 (the Windows 95/98/Me family).
bool RunningAsWin98();

// Copies this program to `copyName`.exe beside it, marks that name as
// Windows 98 for Wine, and runs it with --gtest_filter=`gtestFilter`.
rbcheck::ChildResult RunThisProgramAsWin98(const std::string& copyName, const std::string& gtestFilter, DWORD timeoutMs);

}  // namespace rbtest
