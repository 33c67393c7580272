// The fake paths speak the grammar of the real ones: the same table runs
// against os/posix and os/win32 in their integration tests.
#include "fakes.hpp"

#include <gtest/gtest.h>

#include "path_grammar.hpp"

namespace bramil::supervision::testing {
namespace {

using test::path_grammar::expect_follows_the_grammar;
using test::path_grammar::Syntax;

TEST(FakePaths, windows_paths_follow_the_grammar_of_the_win32_paths) {
  FakePaths paths(PathStyle::windows);
  expect_follows_the_grammar(paths, Syntax::windows);
}

TEST(FakePaths, posix_paths_follow_the_grammar_of_the_posix_paths) {
  FakePaths paths(PathStyle::posix);
  expect_follows_the_grammar(paths, Syntax::posix);
}

}  // namespace
}  // namespace bramil::supervision::testing
