// Runs a parsed program against the plug-ins loaded into a host.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ast.h"
#include "host.h"

namespace basic {

class Evaluator {
 public:
  // `print` receives each line that Print writes, without its line end.
  Evaluator(rbhost::Host& host, std::function<void(const std::string&)> print);
  ~Evaluator();
  Evaluator(const Evaluator&) = delete;
  Evaluator& operator=(const Evaluator&) = delete;

  // Throws SourceError for the first error; every reference the program
  // held is released either way.
  void Run(const Program& program);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Parses and runs `source`. On an error returns false and sets `error` to
// "LINE:COLUMN: message".
bool RunProgram(rbhost::Host& host, const std::string& source, const std::function<void(const std::string&)>& print,
                std::string* error);

}  // namespace basic
