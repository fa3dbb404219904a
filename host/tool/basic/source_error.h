// An error in a BASIC program, at a place in its source: what the user sees
// as PROGRAM.rbs:LINE:COLUMN: message.
#pragma once

#include <string>

namespace basic {

struct Location {
  int line = 0;
  int column = 0;
};

struct SourceError {
  Location at;
  std::string message;
};

// A runtime exception of the program (NilObjectException, ...), which a
// Try ... Catch can handle; uncaught, it ends the program like an error.
struct ScriptException {
  Location at;
  std::string type;
  std::string message;
};

[[noreturn]] inline void Raise(Location at, const char* type, std::string message) {
  throw ScriptException{at, type, std::move(message)};
}

[[noreturn]] inline void Fail(Location at, std::string message) { throw SourceError{at, std::move(message)}; }

}  // namespace basic
