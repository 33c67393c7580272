#include "os/posix/reaper.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "util/immortal.hpp"

namespace bramil::os::posix {

namespace {

// One thread, alive as long as the launcher, waits for the children to
// end; it is never destroyed, so no destructor waits for it at exit.
class Reaper {
 public:
  Reaper() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!wake_) {
      return;
    }
    try {
      std::thread(&Reaper::serve, this).detach();
    } catch (const std::system_error&) {
      wake_.reset();
    }
  }

  ReapToken watch(UniqueFd pidfd) {
    ReapToken token = 0;
    {
      std::scoped_lock guard(lock_);
      token = ++last_token_;
      if (wake_) {
        arriving_.push_back({token, std::move(pidfd)});
      }
    }
    wake();
    return token;
  }

  void forget(ReapToken token) {
    {
      std::scoped_lock guard(lock_);
      forgotten_.push_back(token);
    }
    wake();
  }

 private:
  struct Watched {
    ReapToken token;
    UniqueFd pidfd;
  };

  void wake() {
    if (!wake_) {
      return;
    }
    const std::uint64_t one = 1;
    // Only a full counter refuses the write, and it wakes the thread all
    // the same: its value is never read.
    if (::write(wake_.get(), &one, sizeof one) < 0) {
      return;
    }
  }

  // Takes in what arrived and lets go of what was forgotten, the latter
  // before anything is reaped in the same turn.
  void take_changes(std::vector<Watched>& watched) {
    std::scoped_lock guard(lock_);
    for (auto& arrived : arriving_) {
      watched.push_back(std::move(arrived));
    }
    arriving_.clear();
    for (const ReapToken token : forgotten_) {
      std::erase_if(watched, [token](const Watched& entry) { return entry.token == token; });
    }
    forgotten_.clear();
  }

  [[noreturn]] void serve() {
    // Signals sent to the launcher go to its other threads.
    sigset_t all_signals;
    ::sigfillset(&all_signals);
    ::pthread_sigmask(SIG_BLOCK, &all_signals, nullptr);
    std::vector<Watched> watched;
    std::vector<pollfd> waits;
    for (;;) {
      waits.assign(1, pollfd{.fd = wake_.get(), .events = POLLIN, .revents = 0});
      for (const auto& entry : watched) {
        waits.push_back(pollfd{.fd = entry.pidfd.get(), .events = POLLIN, .revents = 0});
      }
      if (::poll(waits.data(), waits.size(), -1) < 0) {
        continue;
      }
      if (waits[0].revents != 0) {
        // Empties the counter; a failed read leaves it to wake the next
        // turn again.
        std::uint64_t count = 0;
        if (::read(wake_.get(), &count, sizeof count) < 0) {
          count = 0;
        }
      }
      // The entries polled, with what became of each: a pidfd becomes
      // readable when its process ends.
      std::vector<ReapToken> ended;
      for (std::size_t index = 1; index < waits.size(); ++index) {
        if (waits[index].revents != 0) {
          ended.push_back(watched[index - 1].token);
        }
      }
      take_changes(watched);
      std::erase_if(watched, [&ended](const Watched& entry) {
        return std::ranges::find(ended, entry.token) != ended.end() && reaped(entry.pidfd);
      });
    }
  }

  // True once the child is reaped, here or already by a query of its
  // holder's (or by the kernel, when SIGCHLD is ignored).
  static bool reaped(const UniqueFd& pidfd) {
    siginfo_t info{};
    if (::waitid(P_PIDFD, static_cast<id_t>(pidfd.get()), &info, WEXITED | WNOHANG) != 0) {
      return errno == ECHILD;
    }
    return info.si_pid != 0;
  }

  UniqueFd wake_;
  std::mutex lock_;
  ReapToken last_token_ = 0;
  std::vector<Watched> arriving_;
  std::vector<ReapToken> forgotten_;
};

Reaper& reaper() {
  static Immortal<Reaper> instance;
  return instance.value;
}

}  // namespace

ReapToken reap_when_it_ends(UniqueFd pidfd) { return reaper().watch(std::move(pidfd)); }

void stop_reaping(ReapToken token) { reaper().forget(token); }

}  // namespace bramil::os::posix
