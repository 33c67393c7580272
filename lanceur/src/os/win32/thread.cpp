#include "os/thread.hpp"

#include <windows.h>

#include <cstdio>
#include <memory>

#include "os/win32/handle.hpp"
#include "util/expected.hpp"

namespace bramil::os {

namespace {

DWORD WINAPI run_body(void* argument) {
  const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
  (*body)();
  return 0;
}

// Starts the thread with `stack_bytes` of address space reserved for its
// stack (not committed up front). On success the thread owns `body`.
Expected<win32::Handle, ThreadError> create(std::size_t stack_bytes, std::function<void()> body) {
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  // The C runtime is the system's msvcrt.dll, which sets up its per-thread
  // data for any new thread, so CreateThread serves without a CRT wrapper.
  win32::Handle thread(CreateThread(nullptr, stack_bytes, run_body, owned.get(),
                                    STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread.valid()) {
    const DWORD error = GetLastError();
    return Unexpected{ThreadError{win32::describe_error("CreateThread", error)}};
  }
  (void)owned.release();  // the thread frees it
  return thread;
}

}  // namespace

std::optional<ThreadError> run_on_thread_and_wait(std::size_t stack_bytes,
                                                  std::function<void()> body) {
  auto thread = create(stack_bytes, std::move(body));
  if (!thread) {
    return std::move(thread).error();
  }
  if (WaitForSingleObject(thread->get(), INFINITE) != WAIT_OBJECT_0) {
    const DWORD error = GetLastError();
    return ThreadError{win32::describe_error("WaitForSingleObject", error)};
  }
  return std::nullopt;
}

std::optional<ThreadError> start_detached_thread(std::size_t stack_bytes,
                                                 std::function<void()> body) {
  auto thread = create(stack_bytes, std::move(body));
  if (!thread) {
    return std::move(thread).error();
  }
  // Closing the handle detaches the thread; it runs on by itself.
  return std::nullopt;
}

void fail_fast(std::string_view report) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(report.size()), report.data());
  std::fflush(stderr);
  // What the compiler intrinsic __fastfail emits on x64, which this
  // toolchain's headers leave out: the code in ECX, then interrupt 0x29.
  // The process ends at once, without handlers, unwinding or a dialog.
  asm volatile("int $0x29" : : "c"(FAST_FAIL_FATAL_APP_EXIT) : "memory");
  __builtin_unreachable();
}

// The DLLs of the process, the web engine's among them, are told that it
// ends.
void end_process(int status) { ExitProcess(static_cast<UINT>(status)); }

}  // namespace bramil::os
