// Arrays when the program runs: bounds, elements, and the members Append,
// Insert, Remove, IndexOf and Ubound.
#pragma once

#include <string>
#include <vector>

#include "host.h"
#include "script_value.h"
#include "source_error.h"

namespace basic {

// An array of `element`, with elements 0 to `bound` when one is given.
Val NewArray(rbhost::Host& host, const Type& element, const Val* bound, Location at);
// Redim: elements 0 to `bound`, the new ones at their type's default.
void Resize(rbhost::Host& host, ArrayRep* a, const Val& bound, Location at);
// The element `index` names, or OutOfBoundsException.
size_t ElementIndex(rbhost::Host& host, const ArrayRep* a, const Val& index, Location at);
// array.name(args); `wantResult` when a value is used.
Val CallArrayMember(rbhost::Host& host, ArrayRep* a, const std::string& name, std::vector<Val>& args, bool wantResult,
                    Location at);

}  // namespace basic
