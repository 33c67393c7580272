#include "os/win32/environment_block.hpp"

#include <windows.h>

#include <algorithm>
#include <limits>

namespace bramil::os::win32 {

namespace {

// Negative, zero or positive, comparing through the OS's own upper-case
// table as Windows does for variable names.
int compare_names(std::wstring_view a, std::wstring_view b) {
  constexpr auto limit = static_cast<std::size_t>(std::numeric_limits<int>::max());
  const int result =
      CompareStringOrdinal(a.data(), static_cast<int>(std::min(a.size(), limit)), b.data(),
                           static_cast<int>(std::min(b.size(), limit)), TRUE);
  return result - CSTR_EQUAL;
}

}  // namespace

std::vector<std::wstring> split_environment_block(const wchar_t* block) {
  std::vector<std::wstring> entries;
  if (block == nullptr) {
    return entries;
  }
  for (const wchar_t* entry = block; *entry != L'\0';) {
    const std::wstring_view text(entry);
    entries.emplace_back(text);
    entry += text.size() + 1;
  }
  return entries;
}

std::wstring_view variable_name(std::wstring_view entry) {
  const std::size_t separator = entry.find(L'=', 1);
  return separator == std::wstring_view::npos ? entry : entry.substr(0, separator);
}

std::wstring build_environment_block(std::span<const std::wstring> variables,
                                     std::span<const WideSetting> settings) {
  // A parent may pass two names that differ only in case (Path and PATH);
  // both are the child's, as they were the launcher's.
  std::vector<std::wstring> entries(variables.begin(), variables.end());
  for (const auto& setting : settings) {
    bool applied = false;
    for (auto& entry : entries) {
      if (compare_names(variable_name(entry), setting.name) == 0) {
        // The variable keeps the spelling it already had.
        entry = std::wstring(variable_name(entry)) + L'=' + setting.value;
        applied = true;
      }
    }
    if (!applied) {
      entries.push_back(setting.name + L'=' + setting.value);
    }
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const std::wstring& a, const std::wstring& b) {
                     return compare_names(variable_name(a), variable_name(b)) < 0;
                   });

  std::wstring block;
  for (const auto& entry : entries) {
    block += entry;
    block += L'\0';
  }
  if (entries.empty()) {
    block += L'\0';
  }
  block += L'\0';
  return block;
}

}  // namespace bramil::os::win32
