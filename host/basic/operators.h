// BASIC's operators on the interpreter's values: arithmetic with Integer
// wrap-around, comparisons (strings without regard to case), concatenation.
#pragma once

#include <string>

#include "ast.h"

namespace basic {

// a op b for every operator; And and Or of Booleans short-circuit before
// it. Throws
// SourceError for operands it does not take (a program that was checked
// has none) and for division or Mod by zero.
Val ApplyBinary(Runtime& rt, const Expr& e, const Val& a, const Val& b);
// The same for a String + a String, `a` a value of the caller's own: its
// text is appended to in place when no other value shares it.
Val AddText(Runtime& rt, const Expr& e, Val a, const Val& b);
Val ApplyUnary(Runtime& rt, const Expr& e, const Val& v);
// a op b for a comparison, as If and Select Case see it.
bool Compare(Runtime& rt, Op op, const std::string& text, const Val& a, const Val& b, Location at);

// Integer arithmetic wraps around, as BASIC's 32-bit Integer does.
inline int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

}  // namespace basic
