// Threads with a chosen stack size, and the two ends of the process.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace bramil::os {

struct ThreadError {
  std::string description;
};

// Runs `body` on a new thread with a stack of `stack_bytes` and waits for it.
std::optional<ThreadError> run_on_thread_and_wait(std::size_t stack_bytes,
                                                  std::function<void()> body);

// Starts `body` on a new, unnamed, detached thread with a stack of `stack_bytes`.
std::optional<ThreadError> start_detached_thread(std::size_t stack_bytes,
                                                 std::function<void()> body);

// Writes `report` and a line break to standard error, then ends the process
// at once through the OS's fail-fast path: no clean-up, no exit handlers.
[[noreturn]] void fail_fast(std::string_view report);

// Ends the process with `status` at once, without running static
// destructors, while other threads may still be running.
[[noreturn]] void end_process(int status);

}  // namespace bramil::os
