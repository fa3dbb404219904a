// Threads that outlive their plug-in: the members the process check saw
// leaving a thread running are called again before the unload check lets
// the library go, and each thread they start is followed past the unload.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "host.h"
#include "scenarios.h"
#include "sweep.h"

namespace rbcheck {

// Calls each of `members` once with its normal arguments; the plug-in's
// threads each call left running, by id, with the member's name.
std::map<DWORD, std::string> StartThreadsOf(rbhost::Host& host, const CheckRun& run,
                                            const std::vector<std::string>& members);

// A failure, naming its member, for each of `threads` that still runs.
std::vector<Finding> StillRunning(const std::map<DWORD, std::string>& threads);

}  // namespace rbcheck
