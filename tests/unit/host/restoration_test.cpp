#include "host/restoration.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace bramil::host {
namespace {

using std::chrono::seconds;

class TestClock final : public os::Clock {
 public:
  time_point now() override { return time_point{} + elapsed; }
  void sleep_for(std::chrono::milliseconds duration) override { elapsed += duration; }

  std::chrono::milliseconds elapsed{0};
};

TEST(Restoration, keeps_the_last_address_and_the_scripts_evaluated_there_in_order) {
  TestClock clock;
  Restoration restoration(clock);
  restoration.navigated("bramil://app/index.html");
  restoration.evaluated("premier()");
  restoration.evaluated("second()");
  EXPECT_EQ(restoration.address(), "bramil://app/index.html");
  EXPECT_EQ(restoration.scripts(), (std::vector<std::string>{"premier()", "second()"}));

  restoration.navigated("http://127.0.0.1:8765/");
  EXPECT_EQ(restoration.address(), "http://127.0.0.1:8765/");
  EXPECT_TRUE(restoration.scripts().empty());
  restoration.evaluated("troisieme()");
  EXPECT_EQ(restoration.scripts(), (std::vector<std::string>{"troisieme()"}));
}

// At each second of test time, whether a restoration is asked for and the
// answer: never more than three in any sixty seconds.
TEST(Restoration, restores_at_most_three_times_in_any_minute) {
  struct Ask {
    int at_second;
    bool granted;
  };
  const Ask asks[] = {
      {0, true},   {1, true},    {2, true},    {3, false},  {59, false}, {60, true},
      {61, true},  {61, false},  {62, true},   {62, false}, {200, true}, {200, true},
      {200, true}, {200, false}, {259, false}, {260, true},
  };
  TestClock clock;
  Restoration restoration(clock);
  for (const auto& ask : asks) {
    SCOPED_TRACE(ask.at_second);
    clock.elapsed = seconds(ask.at_second);
    EXPECT_EQ(restoration.begin(), ask.granted);
  }
}

}  // namespace
}  // namespace bramil::host
