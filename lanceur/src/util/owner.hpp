// The one owner of a resource of the OS or of a library, released exactly
// once, when its owner goes, and movable but never copied.
#pragma once

#include <utility>

namespace bramil {

// `Traits` says what the resource is:
//   using Value = ...;               the handle, descriptor or pointer
//   static Value empty();            the value that owns nothing
//   static bool valid(Value);        whether a value is a resource to release
//   static void release(Value);
template <class Traits>
class Owner {
 public:
  using Value = typename Traits::Value;

  Owner() = default;
  explicit Owner(Value value) noexcept : value_(value) {}
  Owner(Owner&& other) noexcept : value_(other.take()) {}
  Owner& operator=(Owner&& other) noexcept {
    if (this != &other) {
      reset(other.take());
    }
    return *this;
  }
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  ~Owner() { reset(); }

  [[nodiscard]] Value get() const noexcept { return value_; }
  [[nodiscard]] bool valid() const noexcept { return Traits::valid(value_); }
  explicit operator bool() const noexcept { return valid(); }
  // Gives up ownership without releasing.
  [[nodiscard]] Value take() noexcept { return std::exchange(value_, Traits::empty()); }
  void reset(Value replacement = Traits::empty()) noexcept {
    if (Value old = std::exchange(value_, replacement); Traits::valid(old)) {
      Traits::release(old);
    }
  }

 private:
  Value value_ = Traits::empty();
};

// The common case: a pointer-like handle, empty when null, released by one
// function.
template <class Handle, auto release_function>
struct NullableHandle {
  using Value = Handle;
  static constexpr Value empty() noexcept { return nullptr; }
  static bool valid(Value value) noexcept { return value != nullptr; }
  static void release(Value value) noexcept { release_function(value); }
};

template <class Handle, auto release_function>
using Unique = Owner<NullableHandle<Handle, release_function>>;

}  // namespace bramil
