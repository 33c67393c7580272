// The command line desinstaller.exe gives the uninstaller proper, made from
// its own. Plain text, read as the uninstaller's NSIS start-up code reads
// it: words split at spaces, a word opened by a double quote running to the
// next one, "/S" a word of its own, and " _?=" taking the rest of the line
// as the installation folder.
#pragma once

#include <string>
#include <string_view>

namespace bramil::desinstaller {

// The switch that names desinstaller.exe's process to the uninstaller
// proper, which leaves the removal of both programs' files to a copy of
// itself that waits for that process to end.
inline constexpr std::wstring_view front_process_switch = L"/Devant=";

// The arguments after the program's own name, as Windows splits that name
// off: up to the closing quote when it starts with one, else up to the
// first space or tab; the blanks after it skipped.
std::wstring_view arguments_of(std::wstring_view command_line);

// Whether the uninstaller would run without a window: a word "/S" before
// any " _?=".
bool is_silent(std::wstring_view arguments);

// Whether the arguments name the installation folder already (" _?=").
bool names_folder(std::wstring_view arguments);

// The uninstaller proper, in quotes, then the front process switch with
// `front_process`, then `arguments` as they came, then " _?=" and `folder`
// unless they name one already: run in place, it ends when its work does,
// with its own status.
std::wstring uninstaller_command(std::wstring_view uninstaller, std::wstring_view arguments,
                                 std::wstring_view folder, unsigned long front_process);

}  // namespace bramil::desinstaller
