// Plays the shipped Python interpreter of an installed layout: when started,
// it leaves a file named "started" beside itself, so a test can tell that
// the launcher tried to start a backend.
#include <windows.h>

#include <string>

int wmain() {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  path.resize(path.find_last_of(L'\\') + 1);
  path += L"started";
  HANDLE marker = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (marker == INVALID_HANDLE_VALUE) {
    return 1;
  }
  CloseHandle(marker);
  return 0;
}
