// `rbhost check`: the validator's command line.
#pragma once

#include <string>
#include <vector>

namespace rbtool {

extern const char kCheckUsage[];

// Answers the exit status: 0 nothing failed, 1 something failed, crashed or
// hung, 2 a usage error.
int CheckCommand(const std::vector<std::string>& args);

}  // namespace rbtool
