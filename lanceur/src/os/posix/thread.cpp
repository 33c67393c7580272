#include "os/thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace bramil::os {

namespace {

void* run_body(void* argument) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
  (*body)();
  return nullptr;
}

// Starts the thread; on success the thread owns `body` and `thread` names it.
std::optional<ThreadError> create(std::size_t stack_bytes, std::function<void()> body,
                                  pthread_t& thread) {
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0) {
    return ThreadError{std::strerror(error)};
  }
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  // On the heap because a detached thread may still run the body after this frame is gone; if
  // creation fails, the unique_ptr frees it here.
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  if (error == 0) {
    error = pthread_create(&thread, &attributes, run_body, owned.get());
  }
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    return ThreadError{std::strerror(error)};
  }
  (void)owned.release();  // the thread frees it
  return std::nullopt;
}

}  // namespace

std::optional<ThreadError> run_on_thread_and_wait(std::size_t stack_bytes,
                                                  std::function<void()> body) {
  pthread_t thread{};
  if (auto failure = create(stack_bytes, std::move(body), thread)) {
    return failure;
  }
  if (int error = pthread_join(thread, nullptr); error != 0) {
    return ThreadError{std::strerror(error)};
  }
  return std::nullopt;
}

std::optional<ThreadError> start_detached_thread(std::size_t stack_bytes,
                                                 std::function<void()> body) {
  pthread_t thread{};
  if (auto failure = create(stack_bytes, std::move(body), thread)) {
    return failure;
  }
  pthread_detach(thread);
  return std::nullopt;
}

void fail_fast(std::string_view report) {
  // The precision bounds the read, since a string_view need not end in a null character.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(report.size()), report.data());
  std::fflush(stderr);
  std::abort();
}

void end_process(int status) {
#if defined(__SANITIZE_ADDRESS__)
  // _Exit skips the leak check an AddressSanitizer build makes at exit:
  // made here, a leak ends the process with the sanitizer's status instead.
  __lsan_do_leak_check();
#endif
  std::_Exit(status);
}

}  // namespace bramil::os
