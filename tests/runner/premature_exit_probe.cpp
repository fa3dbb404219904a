// A test program that ends in the middle of its tests with exit status 0,
// as a test that calls exit() would. The guard must fail it: its ctest case
// passes only on the guard's message.
#include <cstdlib>

#include <gtest/gtest.h>

TEST(PrematureExit, EndsTheProgramWithSuccess) { std::exit(0); }
