// Linked into every test program: a program that ends before GoogleTest has
// finished (a test that calls exit(), say) fails with a message, whatever
// status it was ending with, instead of passing as if every test had run.
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

bool g_finished = false;

class FinishWatch : public ::testing::EmptyTestEventListener {
  void OnTestProgramEnd(const ::testing::UnitTest&) override { g_finished = true; }
};

void FailIfUnfinished() {
  if (g_finished) return;
  std::fputs("test program ended before GoogleTest finished\n", stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

struct Guard {
  Guard() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FinishWatch);
    std::atexit(FailIfUnfinished);
  }
} g_guard;

}  // namespace
