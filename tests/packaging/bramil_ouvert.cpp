// Stands in for a Bramil that is open while the installer or the uninstaller
// runs, holding the one thing they look for:
//   bramil_ouvert window CLASS MARKER   a top-level window of class CLASS
//   bramil_ouvert mutex NAME MARKER     a mutex named NAME
//   bramil_ouvert file PATH MARKER      the file PATH, open for reading and
//                                       shared for reading alone, as a
//                                       program using it holds it: nobody
//                                       may delete it meanwhile
// Once it holds it, it writes the file MARKER, then keeps it until MARKER is
// removed, for two minutes at most. Exit status 0 when it held it, 1 when
// it could not.
#include <windows.h>

#include <string_view>

namespace {

constexpr ULONGLONG longest_hold_ms = 120'000;

bool exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

bool write_marker(const wchar_t* path) {
  HANDLE file =
      CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  CloseHandle(file);
  return true;
}

// Pumps the window's messages, as a running program would, until the
// marker goes.
void hold_until_marker_removed(const wchar_t* marker) {
  const ULONGLONG end = GetTickCount64() + longest_hold_ms;
  while (exists(marker) && GetTickCount64() < end) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&message);
    }
  }
}

int hold_window(const wchar_t* class_name, const wchar_t* marker) {
  WNDCLASSEXW description{};
  description.cbSize = sizeof(description);
  description.lpfnWndProc = DefWindowProcW;
  description.hInstance = GetModuleHandleW(nullptr);
  description.lpszClassName = class_name;
  if (RegisterClassExW(&description) == 0) {
    return 1;
  }
  HWND window =
      CreateWindowExW(0, class_name, L"Bramil", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                      320, 240, nullptr, nullptr, description.hInstance, nullptr);
  if (window == nullptr || !write_marker(marker)) {
    return 1;
  }
  hold_until_marker_removed(marker);
  DestroyWindow(window);
  return 0;
}

int hold_mutex(const wchar_t* name, const wchar_t* marker) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  if (mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS || !write_marker(marker)) {
    return 1;
  }
  hold_until_marker_removed(marker);
  CloseHandle(mutex);
  return 0;
}

int hold_file(const wchar_t* path, const wchar_t* marker) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || !write_marker(marker)) {
    return 1;
  }
  hold_until_marker_removed(marker);
  CloseHandle(file);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    return 1;
  }
  const std::wstring_view what = argv[1];
  if (what == L"window") {
    return hold_window(argv[2], argv[3]);
  }
  if (what == L"mutex") {
    return hold_mutex(argv[2], argv[3]);
  }
  if (what == L"file") {
    return hold_file(argv[2], argv[3]);
  }
  return 1;
}
