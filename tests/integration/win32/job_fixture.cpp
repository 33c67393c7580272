// Plays a launcher, its service and the service's own child, for the test of
// the tie between a launcher's life and its service's. Modes:
//   tie DIRECTORY         start `service DIRECTORY` as the launcher does, then
//                         wait to be ended from outside
//   service DIRECTORY     start `own-child` plainly, write both ids to
//                         DIRECTORY\ids.txt, then sleep
//   own-child             sleep
#include <windows.h>
// shellapi.h builds on the declarations of windows.h.
#include <shellapi.h>

#include <fstream>
#include <string>
#include <vector>

#include "os/win32/process.hpp"
#include "os/win32/text.hpp"

namespace {

constexpr DWORD sleep_limit_ms = 120000;

std::wstring self_path() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
  return path;
}

int tie(const std::wstring& directory) {
  bramil::os::win32::SystemProcessLauncher launcher;
  auto service = launcher.start({.program = *bramil::os::win32::narrow(self_path()),
                                 .arguments = {"service", *bramil::os::win32::narrow(directory)},
                                 .working_directory = *bramil::os::win32::narrow(directory),
                                 .environment_overrides = {}});
  if (!service) {
    return 3;
  }
  Sleep(sleep_limit_ms);
  return 0;
}

int service(const std::wstring& directory) {
  std::wstring command_line = L"\"" + self_path() + L"\" own-child";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &startup, &created)) {
    return 3;
  }
  CloseHandle(created.hThread);
  CloseHandle(created.hProcess);
  // Written whole, then renamed, so that the test never reads half of it.
  const std::wstring ids = directory + L"\\ids.txt";
  const std::wstring partial = ids + L".partial";
  {
    std::ofstream file(partial.c_str());
    file << GetCurrentProcessId() << ' ' << created.dwProcessId << '\n';
  }
  MoveFileExW(partial.c_str(), ids.c_str(), MOVEFILE_REPLACE_EXISTING);
  Sleep(sleep_limit_ms);
  return 0;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  const std::vector<std::wstring> words(wide + 1, wide + count);
  LocalFree(wide);
  if (words.size() == 2 && words[0] == L"tie") {
    return tie(words[1]);
  }
  if (words.size() == 2 && words[0] == L"service") {
    return service(words[1]);
  }
  if (words.size() == 1 && words[0] == L"own-child") {
    Sleep(sleep_limit_ms);
    return 0;
  }
  return 2;
}
