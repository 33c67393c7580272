// Sole owner of a file descriptor: closed exactly once, when the owner goes.
#pragma once

#include <unistd.h>

#include "util/owner.hpp"

namespace bramil::os::posix {

struct FileDescriptor {
  using Value = int;
  static constexpr Value empty() noexcept { return -1; }
  static bool valid(Value fd) noexcept { return fd >= 0; }
  // Linux releases the descriptor even when close reports EINTR, so a retry
  // could close a descriptor another thread has just been given.
  static void release(Value fd) noexcept { ::close(fd); }
};

using UniqueFd = Owner<FileDescriptor>;

}  // namespace bramil::os::posix
