// Work handed to the loop's thread from any thread: a message-only window
// on that thread receives each task as a message and carries it out there,
// in the order the tasks were posted.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>

#include "host/application.hpp"
#include "util/expected.hpp"

namespace bramil::host::win32 {

class Dispatcher {
 public:
  using Task = std::function<void()>;

  // Makes the dispatch window on the calling thread, whose message loop then
  // carries out what is posted.
  static Expected<std::shared_ptr<Dispatcher>, HostError> create();

  // Only create() makes one, around the window it has made.
  struct Private {};
  Dispatcher(HWND window, Private) : window_(window) {}
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;
  ~Dispatcher() = default;

  // Any thread. The task belongs to the queued message only once the post
  // has succeeded; false when the loop has ended or the post failed, and the
  // task is then freed here, without running.
  bool post(Task task);

  // The loop's thread, once the loop has ended: no more posts, and what is
  // still queued is freed without running.
  void close();

 private:
  std::mutex lock_;
  HWND window_;
};

}  // namespace bramil::host::win32
