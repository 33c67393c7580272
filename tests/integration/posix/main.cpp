// The test binary doubles as the child process of the spawn tests, so they
// need no program of their own.
#include <gtest/gtest.h>

#include "support.hpp"

int main(int argc, char** argv) {
  if (auto status = bramil::test::run_child_mode(argc, argv)) {
    return *status;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
