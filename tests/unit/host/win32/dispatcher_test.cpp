// Requests on a window posted from a real background thread reach the main
// thread through a message-only window, and stop being accepted once the
// loop has ended.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/win32/host.hpp"

namespace bramil::host::win32 {
namespace {

struct Received {
  DWORD thread;
  WindowRequest request;
};

std::vector<Received>* received = nullptr;

LRESULT CALLBACK receive(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == request_message) {
    // The message carries the request's address.
    std::unique_ptr<WindowRequest> request(
        reinterpret_cast<WindowRequest*>(lparam));  // NOLINT(performance-no-int-to-ptr)
    received->push_back({GetCurrentThreadId(), *request});
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

class WindowRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    received = &received_;
    WNDCLASSEXW description{};
    description.cbSize = sizeof description;
    description.lpfnWndProc = &receive;
    description.hInstance = GetModuleHandleW(nullptr);
    description.lpszClassName = L"bramil.test.dispatch";
    RegisterClassExW(&description);
    window_ = CreateWindowExW(0, description.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                              nullptr, description.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);
    dispatcher_ = std::make_unique<Dispatcher>(window_);
  }
  void TearDown() override {
    dispatcher_->close();
    received = nullptr;
  }

  // What another thread gets back for each of `requests`.
  std::vector<bool> post_from_another_thread(std::vector<WindowRequest> requests) {
    std::vector<bool> posted;
    std::thread poster([&] {
      for (auto& request : requests) {
        posted.push_back(dispatcher_->post(std::make_unique<WindowRequest>(std::move(request))));
      }
    });
    poster.join();
    return posted;
  }

  void pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&message);
    }
  }

  HWND window_ = nullptr;
  std::unique_ptr<Dispatcher> dispatcher_;
  std::vector<Received> received_;
};

TEST_F(WindowRequests, requests_from_another_thread_are_carried_out_on_the_main_thread_in_order) {
  auto posted = post_from_another_thread(
      {{7, WindowRequest::Kind::navigate, L"http://127.0.0.1:8765/"},
       {7, WindowRequest::Kind::evaluate, L"document.body.classList.add('echec')"}});
  EXPECT_EQ(posted, (std::vector<bool>{true, true}));
  pump();
  ASSERT_EQ(received_.size(), 2U);
  for (const auto& got : received_) {
    EXPECT_EQ(got.thread, GetCurrentThreadId());
    EXPECT_EQ(got.request.window, 7U);
  }
  EXPECT_EQ(received_[0].request.kind, WindowRequest::Kind::navigate);
  EXPECT_EQ(received_[0].request.text, L"http://127.0.0.1:8765/");
  EXPECT_EQ(received_[1].request.kind, WindowRequest::Kind::evaluate);
  EXPECT_EQ(received_[1].request.text, L"document.body.classList.add('echec')");
}

TEST_F(WindowRequests, requests_after_the_loop_has_ended_are_refused) {
  dispatcher_->close();
  auto posted = post_from_another_thread({{1, WindowRequest::Kind::navigate, L"x"}});
  EXPECT_EQ(posted, (std::vector<bool>{false}));
  pump();
  EXPECT_TRUE(received_.empty());
}

TEST_F(WindowRequests, requests_still_queued_when_the_loop_ends_are_dropped_not_delivered) {
  auto posted = post_from_another_thread({{1, WindowRequest::Kind::evaluate, L"late"}});
  EXPECT_EQ(posted, (std::vector<bool>{true}));
  dispatcher_->close();
  pump();
  EXPECT_TRUE(received_.empty());
  EXPECT_FALSE(IsWindow(window_));
}

TEST_F(WindowRequests, a_post_that_win32_refuses_is_reported_as_not_posted) {
  // The receiving window gone behind the dispatcher's back: PostMessageW fails.
  DestroyWindow(window_);
  auto posted = post_from_another_thread({{1, WindowRequest::Kind::navigate, L"x"}});
  EXPECT_EQ(posted, (std::vector<bool>{false}));
  pump();
  EXPECT_TRUE(received_.empty());
}

}  // namespace
}  // namespace bramil::host::win32
