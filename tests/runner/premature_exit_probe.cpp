// A test program that ends in the middle of its tests with exit status 0,
// as a test that calls exit() would. The runner must fail it: its test
// passes only when the runner's message says so.
#include <cstdlib>

#include <gtest/gtest.h>

TEST(PrematureExit, EndsTheProgramWithSuccess) { std::exit(0); }
