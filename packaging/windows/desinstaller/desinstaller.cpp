// desinstaller.exe, what the uninstall entry and a user run to remove
// Bramil: it runs the uninstaller proper, made by NSIS, in place and ends
// with its status. Started without "_?=", NSIS's uninstaller would copy
// itself to the temporary folder, start the copy and end at once with 0,
// before any of its script ran: whatever the copy then did, a deployment
// tool or a script would read success.
#include <windows.h>

#include <string>
#include <string_view>

#include "commande.hpp"
#include "manifest/constants.hpp"
#include "os/win32/handle.hpp"
#include "os/win32/module_path.hpp"
#include "os/win32/text.hpp"

namespace {

using bramil::os::win32::Handle;

constexpr std::wstring_view uninstaller_proper = L"" BRAMIL_UNINSTALLER_PROPER;
constexpr int exit_other_error = BRAMIL_EXIT_OTHER_ERROR;

// Says why nothing could be done, unless the uninstall is silent, and ends
// with the status of any other error.
int fail(bool silent, std::wstring_view what, DWORD error) {
  if (!silent) {
    const std::wstring product = bramil::os::win32::widen_lossy(bramil::manifest::product_name);
    std::wstring text(what);
    text += L" (erreur Windows " + std::to_wstring(error) + L").";
    const std::wstring title = L"Désinstallation de " + product;
    MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
  }
  return exit_other_error;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const std::wstring_view arguments = bramil::desinstaller::arguments_of(GetCommandLineW());
  const bool silent = bramil::desinstaller::is_silent(arguments);
  constexpr std::wstring_view not_started =
      L"La désinstallation n'a pas pu commencer : rien n'a été supprimé";

  const auto own_path = bramil::os::win32::module_path();
  if (!own_path) {
    return fail(silent, not_started, GetLastError());
  }
  const std::wstring folder = own_path->substr(0, own_path->find_last_of(L'\\'));
  const std::wstring uninstaller = folder + L'\\' + std::wstring(uninstaller_proper);
  std::wstring command = bramil::desinstaller::uninstaller_command(uninstaller, arguments, folder,
                                                                   GetCurrentProcessId());

  // The uninstaller shows its pages as this program would have shown them,
  // and may take the foreground the user gave this program.
  STARTUPINFOW given{};
  GetStartupInfoW(&given);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  if ((given.dwFlags & STARTF_USESHOWWINDOW) != 0) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = given.wShowWindow;
  }
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(uninstaller.c_str(), command.data(), nullptr, nullptr, FALSE,
                      CREATE_SUSPENDED, nullptr, nullptr, &startup, &started)) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return fail(silent,
                  L"La désinstallation n'a pas pu commencer : le programme " +
                      std::wstring(uninstaller_proper) +
                      L" manque dans le dossier de l'application, rien n'a été supprimé",
                  error);
    }
    return fail(silent, not_started, error);
  }
  const Handle process(started.hProcess);
  const Handle thread(started.hThread);
  AllowSetForegroundWindow(started.dwProcessId);
  if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    const DWORD error = GetLastError();
    TerminateProcess(process.get(), static_cast<UINT>(exit_other_error));
    return fail(silent, not_started, error);
  }

  DWORD status = 0;
  if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process.get(), &status)) {
    return fail(silent, L"La désinstallation n'a pas pu être suivie jusqu'au bout", GetLastError());
  }
  return static_cast<int>(status);
}
