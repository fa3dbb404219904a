// Runs rbhost.exe (beside the test program) and collects what it wrote.
#pragma once

#include <string>

namespace rbtest {

struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// `arguments` is the command line after "rbhost.exe", quoted by the caller.
ProcessResult RunRbhost(const std::string& arguments);

// Quotes one argument for a command line.
std::string Quoted(const std::string& argument);

}  // namespace rbtest
