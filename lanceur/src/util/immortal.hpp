// A value built on first use and never destroyed.
#pragma once

#include <utility>

namespace bramil {

// For statics that a detached thread may still use while the process exits:
// the runtime destroys statics at exit, this one it cannot.
template <class T>
union Immortal {
  template <class... Arguments>
  explicit Immortal(Arguments&&... arguments) : value(std::forward<Arguments>(arguments)...) {}
  Immortal(const Immortal&) = delete;
  Immortal& operator=(const Immortal&) = delete;
  // Empty on purpose; a defaulted one would be deleted, the member having a
  // destructor of its own.
  ~Immortal() {}  // NOLINT(modernize-use-equals-default)
  T value;
};

}  // namespace bramil
