// Plays the user's browser and mail program, registered in a test's own
// Wine prefix for the addresses the shell opens: each start appends its
// arguments, one line, to "launched.log" beside itself, and nothing else.
#include <windows.h>
// CommandLineToArgvW needs the base types of windows.h.
#include <shellapi.h>

#include <string>

int wmain() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring line;
  for (int index = 1; arguments != nullptr && index < count; ++index) {
    line += (index > 1 ? L" " : L"") + std::wstring(arguments[index]);
  }
  LocalFree(arguments);
  line += L"\n";
  std::string text(
      static_cast<std::size_t>(WideCharToMultiByte(
          CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr)),
      '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), text.data(),
                      static_cast<int>(text.size()), nullptr, nullptr);

  std::wstring path(MAX_PATH, L'\0');
  DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  path.resize(path.find_last_of(L'\\') + 1);
  path += L"launched.log";
  HANDLE log = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) {
    return 1;
  }
  DWORD written = 0;
  WriteFile(log, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(log);
  return 0;
}
