// Plays the user of the uninstaller's pages, for the tests:
//   utilisateur NAME COMMAND_LINE
// starts COMMAND_LINE as the list of programs starts an uninstall entry's
// command, then, until that program ends, presses the button every page
// of the wizard keeps as control 1 (Désinstaller, then Fermer) in each
// dialog whose title holds NAME, whenever it is shown and enabled. Ends
// with the program's status, or 1 when it could not start it or it took
// two minutes.
#include <windows.h>

#include <string>

namespace {

constexpr ULONGLONG longest_run_ms = 120'000;
constexpr int next_button = 1;

struct Search {
  const wchar_t* name;
};

BOOL CALLBACK press_next(HWND window, LPARAM parameter) {
  const auto* search = reinterpret_cast<const Search*>(parameter);
  wchar_t class_name[16] = {};
  wchar_t title[256] = {};
  if (!IsWindowVisible(window) || GetClassNameW(window, class_name, 16) == 0 ||
      std::wstring(class_name) != L"#32770" || GetWindowTextW(window, title, 256) == 0 ||
      std::wstring(title).find(search->name) == std::wstring::npos) {
    return TRUE;
  }
  HWND button = GetDlgItem(window, next_button);
  if (button != nullptr && IsWindowVisible(button) && IsWindowEnabled(button)) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
  }
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    return 1;
  }
  std::wstring command = argv[2];
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &started)) {
    return 1;
  }
  CloseHandle(started.hThread);
  Search search{argv[1]};
  const ULONGLONG end = GetTickCount64() + longest_run_ms;
  DWORD status = 1;
  while (WaitForSingleObject(started.hProcess, 200) == WAIT_TIMEOUT) {
    if (GetTickCount64() >= end) {
      TerminateProcess(started.hProcess, 1);
      break;
    }
    EnumWindows(press_next, reinterpret_cast<LPARAM>(&search));
  }
  if (!GetExitCodeProcess(started.hProcess, &status)) {
    status = 1;
  }
  CloseHandle(started.hProcess);
  return static_cast<int>(status);
}
