// Runs that behave the same on both interpreter paths, as a table.
#pragma once

#include <algorithm>
#include <string>

#include "capture_file.h"  // kMappedCaptureSize
#include "emit_sample.h"
#include "shell_fixture.h"

namespace shelltest {

// Each row holds a label for SCOPED_TRACE, the command, the TimeOut in milliseconds and the
// expected Outcome as code and result.
struct RunCase {
  const char* what;
  std::string command;
  int32_t timeOut;
  Outcome expected;
};

// What shell_emit's "size N" writes: blocks of 64 KB of repeating digits.
inline std::string Digits(size_t n) {
  // This builds the same 64 KB block of repeating 0–9 that shell_emit writes, so Digits(n) matches
  // it byte for byte. Digits(12) is "012345678901". Later blocks are cut to what is left.
  std::string block(1 << 16, '0');
  for (size_t k = 0; k < block.size(); ++k) block[k] = static_cast<char>('0' + k % 10);
  std::string text;
  while (text.size() < n) text.append(block, 0, std::min(block.size(), n - text.size()));
  return text;
}

inline RunCase SizedCase(const char* what, size_t n) {
  // The 60000 ms limit gives large outputs time to finish.
  return {what, Emit("size " + std::to_string(n)), 60000, {0, Digits(n)}};
}

inline std::vector<RunCase> CasesOnEitherPath() {
  // Subtracting 1 drops only the array's final terminator. The length constructor keeps the
  // embedded zero bytes, which a C-string constructor would stop at.
  const std::string sample(kEmitSample, sizeof kEmitSample - 1);
  const size_t mapped = shell::kMappedCaptureSize;
  return {
      // Captures up to the threshold are read into a buffer, larger ones mapped.
      SizedCase("one byte below the mapping threshold reads exactly", mapped - 1),
      SizedCase("exactly the mapping threshold reads exactly", mapped),
      SizedCase("one byte above the mapping threshold reads exactly", mapped + 1),
      {"bytes come back exactly, zeros and CR LF included", Emit("bytes"), 2000, {0, sample}},
      {"standard error is not captured", Emit("out seen err unseen"), 2000, {0, "seen"}},
      {"only standard error: empty output", Emit("err unseen"), 2000, {0, ""}},
      {"no output at all", Emit(""), 2000, {0, ""}},
      {"a failing exit status keeps its output", Emit("out partial exit 3"), 2000, {0, "partial"}},
      {"TimeOut -1 waits without limit", Emit("sleep 400 out done"), -1, {0, "done"}},
      {"other negative TimeOut waits as a huge count", Emit("sleep 400 out done"), -2, {0, "done"}},
      {"TimeOut 0 stops a command still running", Emit("sleep 3000 out late"), 0, {-2, "Shell timed out"}},
      {"a command outliving TimeOut is stopped", Emit("out early sleep 5000 out late"), 300, {-2, "Shell timed out"}},
  };
}

// Each path supplies its own run. Failures carry the row's label through SCOPED_TRACE, and the
// command in the message.
inline void RunTable(const std::vector<RunCase>& cases, const std::function<Outcome(const RunCase&)>& run) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome got = run(c);
    EXPECT_EQ(got.code, c.expected.code) << c.command;
    EXPECT_EQ(got.result, c.expected.result) << c.command;
    // Sizes are compared on their own, which gives a short message when results run to megabytes.
    EXPECT_EQ(got.result.size(), c.expected.result.size());
  }
}

}  // namespace shelltest
