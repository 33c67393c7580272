// The command line of a child process. Windows hands a child one string, and
// every program splits it again itself; this writes it so that the usual
// splitters (CommandLineToArgvW, the C runtime's) give back each argument
// exactly. No OS header: the rules are pure text.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace bramil::os::win32 {

// The argument as it must appear on a command line. Left as it is unless it
// is empty or holds whitespace or a double quote; then enclosed in quotes,
// with each quote escaped and the backslashes before a quote doubled.
std::wstring quote_argument(std::wstring_view argument);

// The program in double quotes, then each argument after one space.
std::wstring build_command_line(std::wstring_view program, std::span<const std::wstring> arguments);

}  // namespace bramil::os::win32
