// Application state shared between threads, registered and found by its type.
#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace bramil::host {

class StateRegistry {
 public:
  // Registers a T built from `arguments`; false when a T is already there.
  template <class T, class... Arguments>
  bool manage(Arguments&&... arguments) {
    std::scoped_lock guard(lock_);
    auto [where, inserted] = values_.try_emplace(std::type_index(typeid(T)));
    if (inserted) {
      where->second = std::make_shared<T>(std::forward<Arguments>(arguments)...);
    }
    return inserted;
  }

  // The registered T, or null. Values are never removed, so the pointer
  // stays valid for the life of the registry.
  template <class T>
  T* find() {
    std::scoped_lock guard(lock_);
    auto where = values_.find(std::type_index(typeid(T)));
    return where == values_.end() ? nullptr : static_cast<T*>(where->second.get());
  }

 private:
  std::mutex lock_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace bramil::host
