// Starts a program as the desktop shell does when the user opens it: from a
// windowed process that has no console and no standard handles, through
// ShellExecuteExW. Waits for it, and ends with its exit code.
//     desktop_start.exe PROGRAM
#include <windows.h>
// ShellExecuteExW needs the base types of windows.h.
#include <shellapi.h>

#include <initializer_list>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count != 2) {
    return 2;
  }
  // A process started from a Unix shell by Wine holds that shell's
  // descriptors as its standard handles; the desktop gives none.
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    SetStdHandle(which, nullptr);
  }
  SHELLEXECUTEINFOW open{};
  open.cbSize = sizeof open;
  open.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
  open.lpVerb = L"open";
  open.lpFile = arguments[1];
  open.nShow = SW_SHOWNORMAL;
  const BOOL opened = ShellExecuteExW(&open);
  LocalFree(arguments);
  if (!opened || open.hProcess == nullptr) {
    return 3;
  }
  WaitForSingleObject(open.hProcess, INFINITE);
  DWORD status = 3;
  GetExitCodeProcess(open.hProcess, &status);
  CloseHandle(open.hProcess);
  return static_cast<int>(status);
}
