/*
 * Checks that first_failure stops at the first step returning an error, and that
 * Expected::transform maps a value but hands an error through without calling the function.
 */
#include "util/expected.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace bramil {
namespace {

// A step that writes down that it ran, and fails with `error` unless empty.
auto step(std::vector<int>& ran, int number, std::string error = {}) {
  // Keeps a reference to ran, which must outlive the returned step, but copies number and error.
  return [&ran, number, error]() -> std::optional<std::string> {
    ran.push_back(number);
    return error.empty() ? std::nullopt : std::optional<std::string>(error);
  };
}

TEST(FirstFailure, runs_the_steps_in_order_up_to_the_first_that_fails) {
  struct Case {
    std::vector<std::string> errors;
    std::vector<int> ran;
    std::optional<std::string> failure;
  };
  const Case cases[] = {
      {{"", "", ""}, {1, 2, 3}, std::nullopt},
      {{"un", "", ""}, {1}, "un"},
      {{"", "deux", "trois"}, {1, 2}, "deux"},
      {{"", "", "trois"}, {1, 2, 3}, "trois"},
  };
  for (const auto& tried : cases) {
    std::vector<int> ran;
    // Calling step() only builds the closures; nothing is recorded until first_failure runs them.
    // With errors "", "deux", "trois" the third is not run, leaving {1, 2}.
    auto failure =
        first_failure<std::string>(step(ran, 1, tried.errors[0]), step(ran, 2, tried.errors[1]),
                                   step(ran, 3, tried.errors[2]));
    EXPECT_EQ(failure, tried.failure);
    EXPECT_EQ(ran, tried.ran);
  }
}

TEST(Expected, transform_makes_the_value_into_another_or_passes_the_error_on) {
  int made = 0;
  auto twice = [&made](int value) {
    ++made;
    return std::to_string(value * 2);
  };
  Expected<std::string, std::string> value = Expected<int, std::string>(21).transform(twice);
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, "42");
  auto failed = Expected<int, std::string>(Unexpected{std::string("non")}).transform(twice);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "non");
  // Counted once for 21, so the error case did not call twice.
  EXPECT_EQ(made, 1);
}

}  // namespace
}  // namespace bramil
