// The environment block handed to a child process.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bramil::os::win32 {

struct WideSetting {
  std::wstring name;
  std::wstring value;
};

// The "NAME=value" entries of a block as GetEnvironmentStringsW gives it.
std::vector<std::wstring> split_environment_block(const wchar_t* block);

// The name of an entry. Names may begin with '=' (the per-drive working
// directories "=C:=C:\..."), so the separator is the first '=' after that.
std::wstring_view variable_name(std::wstring_view entry);

// A block for CreateProcessW with CREATE_UNICODE_ENVIRONMENT: `variables`
// exactly as given, each setting applied to every entry of its name in any
// letter case (as Windows itself matches names) or added when there is none,
// sorted by name the way Windows orders them: compared in upper case, names
// that differ only in case kept in their order. Ends with the block's double
// terminator.
std::wstring build_environment_block(std::span<const std::wstring> variables,
                                     std::span<const WideSetting> settings);

}  // namespace bramil::os::win32
