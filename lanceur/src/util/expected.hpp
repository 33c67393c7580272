// A value or an error, for calls whose caller decides what a failure means.
// C++20 has no std::expected; this is the small subset the launcher uses.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace bramil {

template <class E>
struct Unexpected {
  E error;
};

template <class E>
Unexpected(E) -> Unexpected<E>;

template <class T, class E>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Expected(Unexpected<E> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

  [[nodiscard]] bool has_value() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  [[nodiscard]] T& value() & { return std::get<0>(state_); }
  [[nodiscard]] const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  [[nodiscard]] const E& error() const& { return std::get<1>(state_); }
  E&& error() && { return std::get<1>(std::move(state_)); }

  // What TRY does for one call: the value made into another by `make`, or
  // this error passed on, `make` not called.
  template <class Make>
  auto transform(Make&& make) && -> Expected<std::invoke_result_t<Make, T&&>, E> {
    if (!has_value()) {
      return Unexpected<E>{std::move(*this).error()};
    }
    return std::forward<Make>(make)(std::move(*this).value());
  }

 private:
  std::variant<T, E> state_;
};

// What TRY does for steps that can only fail, each giving std::optional<E>:
// runs them in order up to the first that fails, and gives its error, the
// steps after it not run; nothing once every step has succeeded.
template <class E, class... Steps>
[[nodiscard]] std::optional<E> first_failure(Steps&&... steps) {
  std::optional<E> failure;
  static_cast<void>(((failure = std::forward<Steps>(steps)(), !failure) && ...));
  return failure;
}

}  // namespace bramil
