// Move-only ownership of one Win32 object, released by `release` with its
// owner.
#pragma once

#include <utility>

namespace bramil::host::win32 {

template <class Object, auto release>
class Unique {
 public:
  Unique() = default;
  explicit Unique(Object object) : object_(object) {}
  Unique(const Unique&) = delete;
  Unique& operator=(const Unique&) = delete;
  Unique(Unique&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  // The old object is released before the other's is taken, and the self check keeps `x =
  // std::move(x)` from releasing what it still has to hold.
  Unique& operator=(Unique&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ~Unique() { reset(); }

  [[nodiscard]] Object get() const { return object_; }

 private:
  void reset() {
    if (object_ != nullptr) {
      // The member is null before `release` runs; null means nothing is owned, so a moved-from
      // owner releases nothing.
      release(std::exchange(object_, nullptr));
    }
  }

  Object object_ = nullptr;
};

}  // namespace bramil::host::win32
