#include "os/posix/spawn.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <thread>

#include "util/immortal.hpp"

namespace bramil::os::posix {

namespace {

// The kernel's own signal set and action, for the raw calls below: glibc's
// wrappers refuse the two signals it keeps for itself (32 and 33), which an
// exec would otherwise leave ignored in the child.
using KernelSignalSet = std::uint64_t;
constexpr KernelSignalSet no_kernel_signals = 0;
constexpr KernelSignalSet all_kernel_signals = ~KernelSignalSet{0};
constexpr int highest_signal = 64;

struct KernelSignalAction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  KernelSignalSet mask;
};

// Shared with the child, which runs in the launcher's memory until its exec.
struct ChildPlan {
  const ChildImage* image;
  pid_t launcher;
  // Set by the child when a step fails; it then exits instead of exec'ing.
  SpawnFailure failure{{}, 0};
};

// The child's way out when a step fails; in the child, like run_child.
__attribute__((no_sanitize("address", "undefined"))) int fail_in_child(ChildPlan& plan,
                                                                       std::string_view step) {
  plan.failure = {step, errno};
  ::syscall(SYS_exit_group, 127);
  return 127;
}

// Runs in the child between clone and exec, in the launcher's memory, with
// the launcher's thread suspended: only direct system calls, nothing that
// allocates, locks or touches state a signal handler or another thread
// could be using. Left out of the sanitizers, whose hooks are no such code.
__attribute__((no_sanitize("address", "undefined"))) int run_child(void* argument) {
  auto& plan = *static_cast<ChildPlan*>(argument);
  // Handlers first, while every signal is still blocked: the launcher's
  // handlers must never run in this copy, and ignored signals must not stay
  // ignored across the exec.
  const KernelSignalAction default_action{SIG_DFL, 0, nullptr, 0};
  for (int signal = 1; signal <= highest_signal; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) {
      ::syscall(SYS_rt_sigaction, signal, &default_action, nullptr, sizeof(KernelSignalSet));
    }
  }
  if (::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) {
    return fail_in_child(plan, "cannot tie to the launcher");
  }
  // The launcher may have ended between clone and prctl, before the tie
  // existed: the child has then been given to another parent.
  if (::syscall(SYS_getppid) != plan.launcher) {
    return fail_in_child(plan, "the launcher ended");
  }
  if (plan.image->working_directory != nullptr &&
      ::syscall(SYS_chdir, plan.image->working_directory) != 0) {
    return fail_in_child(plan, "cannot enter the working directory");
  }
  // Descriptors the launcher's libraries opened without close-on-exec must
  // not reach the service.
  if (::syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, 0) != 0) {
    return fail_in_child(plan, "cannot close the launcher's descriptors");
  }
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &no_kernel_signals, nullptr, sizeof(KernelSignalSet));
  ::syscall(SYS_execve, plan.image->program, plan.image->arguments, plan.image->environment);
  return fail_in_child(plan, "cannot start");
}

// The one thread that creates children, alive as long as the launcher. The
// kernel sends the death signal when the *thread* that created the child
// ends, not the process: children made by the supervisor thread, which ends
// after its watch, would be killed then. This thread never ends, and is
// never destroyed: no destructor may wait for it at exit.
class SpawningThread {
 public:
  SpawningThread() {
    try {
      std::thread(&SpawningThread::serve, this).detach();
      started_ = true;
    } catch (const std::system_error&) {
      started_ = false;
    }
  }

  using Work = std::function<void(std::span<std::byte> child_stack)>;

  // Runs `work` on the thread and waits for it; false when the thread could
  // not be started.
  bool run(const Work& work) {
    if (!started_) {
      return false;
    }
    std::scoped_lock one_call(calls_);
    std::unique_lock guard(lock_);
    work_ = &work;
    changed_.notify_all();
    changed_.wait(guard, [this] { return work_ == nullptr; });
    return true;
  }

 private:
  [[noreturn]] void serve() {
    // Signals sent to the launcher go to its other threads.
    sigset_t all_signals;
    ::sigfillset(&all_signals);
    ::pthread_sigmask(SIG_BLOCK, &all_signals, nullptr);
    while (true) {
      std::unique_lock guard(lock_);
      changed_.wait(guard, [this] { return work_ != nullptr; });
      (*work_)(child_stack_);
      work_ = nullptr;
      changed_.notify_all();
    }
  }

  bool started_ = false;
  std::mutex calls_;
  std::mutex lock_;
  std::condition_variable changed_;
  const Work* work_ = nullptr;
  // The child's stack until its exec; one spawn at a time uses it.
  alignas(16) std::array<std::byte, std::size_t{64} * 1024> child_stack_{};
};

Expected<UniqueFd, SpawnFailure> clone_child(const ChildImage& image, std::span<std::byte> stack) {
  ChildPlan plan{&image, ::getpid()};
  // Every signal blocked around the clone, glibc's own included, so that no
  // handler of the launcher's runs in the child before it resets them.
  KernelSignalSet previous = 0;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all_kernel_signals, &previous,
            sizeof(KernelSignalSet));
  int pidfd = -1;
  // CLONE_VFORK: this thread resumes once the child has exec'd or exited, so
  // the outcome of every step is known on return. CLONE_PIDFD: the handle
  // names the child from its creation, before anyone could reap it.
  const int pid = ::clone(run_child, stack.data() + stack.size(),
                          CLONE_VM | CLONE_VFORK | CLONE_PIDFD | SIGCHLD, &plan, &pidfd);
  const int clone_error = errno;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &previous, nullptr, sizeof(KernelSignalSet));
  if (pid < 0) {
    return Unexpected{SpawnFailure{"cannot create the process", clone_error}};
  }
  UniqueFd handle(pidfd);
  if (plan.failure.error != 0) {
    // The child has exited already; reap it so no zombie stays (with SIGCHLD
    // ignored the kernel has done so, and this answers ECHILD).
    siginfo_t info{};
    ::waitid(P_PIDFD, static_cast<id_t>(handle.get()), &info, WEXITED);
    return Unexpected{plan.failure};
  }
  return handle;
}

}  // namespace

Expected<UniqueFd, SpawnFailure> spawn_tied_child(const ChildImage& image) {
  static Immortal<SpawningThread> spawner;
  std::optional<Expected<UniqueFd, SpawnFailure>> outcome;
  if (!spawner.value.run(
          [&](std::span<std::byte> stack) { outcome.emplace(clone_child(image, stack)); })) {
    return Unexpected{SpawnFailure{"cannot start the spawning thread", EAGAIN}};
  }
  return std::move(*outcome);
}

}  // namespace bramil::os::posix
