/*
 * Takes a command line apart and builds the one for the uninstaller proper. arguments_of drops the
 * program name; is_silent and names_folder read what remains, both through folder_switch_at.
 * arguments_of returns a view into the caller's text, which must outlive it.
 */
#include "commande.hpp"

namespace bramil::desinstaller {

namespace {

constexpr std::wstring_view folder_switch = L"_?=";

bool is_blank(wchar_t character) { return character == L' ' || character == L'\t'; }

// Where " _?=" starts the folder, or npos; at the very start too, where
// the uninstaller's command line puts a space before it.
std::size_t folder_switch_at(std::wstring_view arguments) {
  if (arguments.starts_with(folder_switch)) {
    return 0;
  }
  const std::size_t at = arguments.find(std::wstring(L" ") + std::wstring(folder_switch));
  // Steps over the space: in "/S _?=C:\X" the match is at 2 and the result is 3.
  return at == std::wstring_view::npos ? at : at + 1;
}

}  // namespace

std::wstring_view arguments_of(std::wstring_view command_line) {
  std::size_t end = 0;
  if (command_line.starts_with(L'"')) {
    end = command_line.find(L'"', 1);
    // Without a closing quote the whole line counts as the name, leaving no arguments.
    end = end == std::wstring_view::npos ? command_line.size() : end + 1;
  } else {
    while (end < command_line.size() && !is_blank(command_line[end])) {
      ++end;
    }
  }
  while (end < command_line.size() && is_blank(command_line[end])) {
    ++end;
  }
  return command_line.substr(end);
}

bool is_silent(std::wstring_view arguments) {
  // Cuts the folder off, so a "/S" inside its path is not taken for the switch; npos keeps
  // everything.
  std::wstring_view rest = arguments.substr(0, folder_switch_at(arguments));
  while (!rest.empty()) {
    if (rest.front() == L' ') {
      rest.remove_prefix(1);
      continue;
    }
    const bool quoted = rest.front() == L'"';
    const std::size_t end = quoted ? rest.find(L'"', 1) : rest.find(L' ');
    // A quoted word keeps its opening quote but loses the closing one, so a quoted /S does not
    // compare equal to the switch.
    const std::wstring_view word = rest.substr(0, end);
    if (word == L"/S") {
      return true;
    }
    rest.remove_prefix(end == std::wstring_view::npos ? rest.size() : end + 1);
  }
  return false;
}

bool names_folder(std::wstring_view arguments) {
  return folder_switch_at(arguments) != std::wstring_view::npos;
}

std::wstring uninstaller_command(std::wstring_view uninstaller, std::wstring_view arguments,
                                 std::wstring_view folder, unsigned long front_process) {
  std::wstring command = L"\"";
  command += uninstaller;
  command += L"\" ";
  // Goes before the caller's arguments, since a "_?=" among them would swallow it into the folder.
  command += front_process_switch;
  command += std::to_wstring(front_process);
  if (!arguments.empty()) {
    command += L' ';
    command += arguments;
  }
  if (!names_folder(arguments)) {
    command += L' ';
    command += folder_switch;
    command += folder;
  }
  return command;
}

}  // namespace bramil::desinstaller
