// Threads with the stack the launcher asks for, and the refusal of one the
// system cannot give.
#include "os/thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

namespace bramil::test {
namespace {

// The size of the calling thread's stack.
std::size_t own_stack_size() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
    return 0;
  }
  std::size_t size = 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

constexpr std::size_t mebibyte = std::size_t{1024} * 1024;

// Sizes unlike the 8 MiB a thread gets by default on most systems, which a
// thread started without the size asked for would have.
TEST(Threads, a_waited_for_thread_has_the_stack_asked_for_and_has_finished_on_return) {
  std::size_t size = 0;
  bool finished = false;
  const auto failure = os::run_on_thread_and_wait(16 * mebibyte, [&] {
    size = own_stack_size();
    finished = true;
  });
  ASSERT_FALSE(failure) << failure->description;
  EXPECT_TRUE(finished);
  EXPECT_EQ(size, 16 * mebibyte);
}

TEST(Threads, a_detached_thread_runs_on_its_own_with_the_stack_asked_for) {
  std::promise<std::size_t> seen;
  auto arrived = seen.get_future();
  const auto failure = os::start_detached_thread(
      2 * mebibyte, [promise = std::make_shared<std::promise<std::size_t>>(std::move(seen))] {
        promise->set_value(own_stack_size());
      });
  ASSERT_FALSE(failure) << failure->description;
  ASSERT_EQ(arrived.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(arrived.get(), 2 * mebibyte);
}

TEST(Threads, a_stack_too_small_for_the_system_is_an_error_and_the_body_never_runs) {
  for (const auto start : {&os::run_on_thread_and_wait, &os::start_detached_thread}) {
    const auto ran = std::make_shared<std::atomic<bool>>(false);
    const auto failure = start(1, [ran] { *ran = true; });
    EXPECT_TRUE(failure.has_value());
    EXPECT_FALSE(*ran);
  }
}

}  // namespace
}  // namespace bramil::test
