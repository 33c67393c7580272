#include "os/win32/module_path.hpp"

#include <windows.h>

#include <algorithm>

namespace bramil::os::win32 {

namespace {

// The longest path Windows can name, in UTF-16 units.
constexpr std::size_t longest_path = 32768;

}  // namespace

std::optional<std::wstring> module_path(std::size_t initial_capacity) {
  std::wstring buffer(std::max<std::size_t>(initial_capacity, 1), L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      return std::nullopt;
    }
    // A truncated name fills the buffer exactly; only a shorter one is whole.
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    if (buffer.size() >= longest_path) {
      return std::nullopt;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace bramil::os::win32
