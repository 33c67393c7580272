/*
 * Checks the two ways of starting a thread with a chosen stack reservation, and the fail-fast
 * exit. The thread tests measure the stack from inside the new thread and compare it with the size
 * asked for. The exit test runs this same program as a child, since the ending it provokes would
 * take the test run with it.
 */
#include "os/thread.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <future>
#include <string>

#include "support.hpp"

namespace bramil::test {
namespace {

// The address space reserved for the calling thread's stack.
std::size_t own_stack_reservation() {
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  return static_cast<std::size_t>(high - low);
}

constexpr std::size_t mebibyte = std::size_t{1024} * 1024;

TEST(Threads, a_waited_for_thread_has_the_stack_reserved_and_has_finished_on_return) {
  std::size_t reserved = 0;
  bool finished = false;
  const auto failure = os::run_on_thread_and_wait(8 * mebibyte, [&] {
    reserved = own_stack_reservation();
    finished = true;
  });
  ASSERT_FALSE(failure) << failure->description;
  EXPECT_TRUE(finished);
  EXPECT_EQ(reserved, 8 * mebibyte);
}

TEST(Threads, a_detached_thread_runs_on_its_own_with_the_stack_reserved) {
  // The future is taken before the promise moves into the closure. Shared ownership keeps the
  // closure copyable and the promise alive if the test gives up waiting first.
  std::promise<std::size_t> seen;
  auto arrived = seen.get_future();
  const auto failure = os::start_detached_thread(
      2 * mebibyte, [promise = std::make_shared<std::promise<std::size_t>>(std::move(seen))] {
        promise->set_value(own_stack_reservation());
      });
  ASSERT_FALSE(failure) << failure->description;
  // Stops here on a timeout, because get() would block without limit.
  ASSERT_EQ(arrived.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(arrived.get(), 2 * mebibyte);
}

TEST(FailFast, the_report_goes_to_standard_error_and_the_process_ends_without_exit_handlers) {
  const auto run =
      run_captured(self_path(), {L"--fail-fast", L"Bramil n'a pas pu démarrer: essai"});
  EXPECT_EQ(without_line_break(run.standard_error), "Bramil n'a pas pu démarrer: essai");
  // STATUS_STACK_BUFFER_OVERRUN: what Windows gives a process ended by
  // fail-fast, whatever the code.
  EXPECT_EQ(run.exit_code, 0xC0000409U);
}

}  // namespace
}  // namespace bramil::test
