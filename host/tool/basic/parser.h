// Parses the BASIC subset into a Program. Throws SourceError at the first
// syntax error.
#pragma once

#include <string_view>

#include "ast.h"

namespace basic {

Program Parse(std::string_view source);

}  // namespace basic
