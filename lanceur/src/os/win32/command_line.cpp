#include "os/win32/command_line.hpp"

namespace bramil::os::win32 {

namespace {

bool needs_quotes(std::wstring_view argument) {
  // A quote alone would also need them: unquoted, a splitter takes it as the
  // start of a quoted stretch and drops it.
  return argument.empty() || argument.find_first_of(L" \t\n\v\"") != std::wstring_view::npos;
}

}  // namespace

std::wstring quote_argument(std::wstring_view argument) {
  if (!needs_quotes(argument)) {
    return std::wstring(argument);
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t character : argument) {
    if (character == L'\\') {
      ++backslashes;
      continue;
    }
    if (character == L'"') {
      // Backslashes are literal except right before a quote, where each pair
      // stands for one backslash and an odd one escapes the quote.
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    backslashes = 0;
    quoted += character;
  }
  // The closing quote follows; doubling keeps trailing backslashes literal.
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

std::wstring build_command_line(std::wstring_view program,
                                std::span<const std::wstring> arguments) {
  std::wstring line = L"\"";
  line += program;
  line += L'"';
  for (const auto& argument : arguments) {
    line += L' ';
    line += quote_argument(argument);
  }
  return line;
}

}  // namespace bramil::os::win32
