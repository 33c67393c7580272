// The host's own dispatch window and the Dispatcher that posts to it, made
// on their own: tasks posted from real background threads run on the loop's
// thread in the order each thread posted them, and every task is freed
// exactly once, whether it ran, was refused or was still queued at close.
#include "host/win32/dispatcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace bramil::host::win32 {
namespace {

// Counts its own destruction, so that a task holding one shows when it is
// freed.
class Counted {
 public:
  explicit Counted(std::atomic<int>& freed) : freed_(&freed) {}
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  ~Counted() { ++*freed_; }

 private:
  std::atomic<int>* freed_;
};

struct Ran {
  DWORD thread;
  int poster;
  int sequence;
};

class DispatchWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = Dispatcher::create();
    ASSERT_TRUE(made) << made.error().detail;
    dispatcher_ = std::move(made).value();
  }
  void TearDown() override { dispatcher_->close(); }

  // A task that records where it ran and holds a Counted until it is freed.
  Dispatcher::Task task(int poster, int sequence) {
    return [this, poster, sequence, held = std::make_shared<Counted>(freed_)] {
      ran_.push_back({GetCurrentThreadId(), poster, sequence});
    };
  }

  // Runs the loop's messages until `count` tasks have run or a few seconds
  // have gone by.
  void run_loop_until(std::size_t count) {
    const ULONGLONG deadline = GetTickCount64() + 5000;
    MSG message;
    while (ran_.size() < count && GetTickCount64() < deadline) {
      if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
      } else {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLPOSTMESSAGE);
      }
    }
  }

  void run_what_is_queued() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&message);
    }
  }

  std::shared_ptr<Dispatcher> dispatcher_;
  std::atomic<int> freed_{0};
  std::vector<Ran> ran_;
};

TEST_F(DispatchWindow, tasks_from_other_threads_run_on_the_loop_thread_in_each_threads_order) {
  constexpr int posters = 3;
  constexpr int each = 40;
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int poster = 0; poster < posters; ++poster) {
    threads.emplace_back([&, poster] {
      for (int sequence = 0; sequence < each; ++sequence) {
        if (!dispatcher_->post(task(poster, sequence))) {
          ++refused;
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  ASSERT_EQ(refused.load(), 0);
  EXPECT_EQ(freed_.load(), 0) << "a task was freed before it ran";

  run_loop_until(posters * each);

  ASSERT_EQ(ran_.size(), std::size_t{posters * each});
  std::vector<int> next(posters, 0);
  for (const auto& got : ran_) {
    EXPECT_EQ(got.thread, GetCurrentThreadId());
    EXPECT_EQ(got.sequence, next[got.poster]++) << "poster " << got.poster;
  }
  EXPECT_EQ(freed_.load(), posters * each) << "a task that ran was not freed";
}

TEST_F(DispatchWindow, a_task_posted_after_close_is_refused_and_freed_without_running) {
  dispatcher_->close();
  bool posted = true;
  std::thread([&] { posted = dispatcher_->post(task(0, 0)); }).join();

  EXPECT_FALSE(posted);
  EXPECT_EQ(freed_.load(), 1);
  run_what_is_queued();
  EXPECT_TRUE(ran_.empty());
}

TEST_F(DispatchWindow, tasks_still_queued_at_close_are_freed_without_running) {
  std::thread([&] {
    for (int sequence = 0; sequence < 3; ++sequence) {
      ASSERT_TRUE(dispatcher_->post(task(0, sequence)));
    }
  }).join();

  dispatcher_->close();

  EXPECT_EQ(freed_.load(), 3);
  run_what_is_queued();
  EXPECT_TRUE(ran_.empty());
}

TEST_F(DispatchWindow, a_post_the_system_refuses_is_not_posted_and_its_task_is_freed) {
  // A dispatch window of a thread that has ended is gone with it, while its
  // dispatcher was never closed: PostMessageW fails.
  std::shared_ptr<Dispatcher> orphaned;
  std::thread([&] {
    auto made = Dispatcher::create();
    ASSERT_TRUE(made);
    orphaned = std::move(made).value();
  }).join();

  EXPECT_FALSE(orphaned->post(task(0, 0)));
  EXPECT_EQ(freed_.load(), 1);
  run_what_is_queued();
  EXPECT_TRUE(ran_.empty());
}

}  // namespace
}  // namespace bramil::host::win32
