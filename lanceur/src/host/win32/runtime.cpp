/*
 * Finds a WebView2 engine and starts the creation of its environment. A loader DLL beside the
 * executable comes first; only when there is none is the registry searched for an installed
 * runtime, whose folder must carry a recent enough version and hold a DLL for this process's
 * architecture. The DLL that started the creation is handed to the caller, since the work goes on
 * after the call returns and needs its code loaded. The user data folder is prepared by a separate
 * function, and its path is an input to the start.
 */
#include "host/win32/runtime.hpp"

#include <shlobj.h>

#include <memory>

#include "host/win32/com.hpp"
#include "host/win32/host_error.hpp"
#include "os/win32/module_path.hpp"
#include "os/win32/paths.hpp"
#include "os/win32/windows_path.hpp"

namespace bramil::host::win32 {

namespace {

// Release channels, most stable first.
constexpr std::wstring_view channel_keys[] = {
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{65C35B14-6C1D-4122-AC46-7148CC9D6497}",
};

constexpr std::wstring_view runtime_folder_value = L"EBWebView";

// The runtime ships one DLL per architecture; only ours can be loaded.
constexpr std::wstring_view process_architecture() {
#if defined(__aarch64__)
  // The choice follows how this process was built, not the machine: an x64 build running on an Arm
  // machine still needs the x64 DLL.
  return L"arm64";
#elif defined(__x86_64__)
  return L"x64";
#else
  return L"x86";
#endif
}

using KeyOwner = Unique<HKEY, &RegCloseKey>;

bool is_regular_file(std::wstring_view path) {
  return os::win32::SystemPaths().is_regular_file(os::win32::narrow_lossy(path));
}

std::optional<std::wstring> read_string(HKEY root, std::wstring_view subkey,
                                        std::wstring_view name) {
  HKEY opened = nullptr;
  // KEY_WOW64_32KEY selects the registry's 32-bit view whatever the process's own width; without
  // it a 64-bit process would look in the 64-bit view of the machine's Software key.
  if (RegOpenKeyExW(root, std::wstring(subkey).c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &opened) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  KeyOwner key(opened);
  std::wstring value_name(name);
  DWORD bytes = 0;
  // With no buffer given, this call only reports the size in bytes, terminator included.
  if (RegGetValueW(key.get(), nullptr, value_name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                   &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // One character more than reported: a value of 10 characters reports 22 bytes and gets 22 / 2 +
  // 1 = 12 characters. If the value outgrows that before the second call, the read fails and
  // counts as no value.
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegGetValueW(key.get(), nullptr, value_name.c_str(), RRF_RT_REG_SZ, nullptr, value.data(),
                   &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // RegGetValueW guarantees a terminator, so the search finds one; the cut drops it and the spare
  // characters behind it.
  value.resize(value.find(L'\0'));
  return value;
}

// The error code is taken first, before narrowing the path can overwrite
// it.
HostError last_error_for(HostFailure kind, const char* call, std::wstring_view subject) {
  HRESULT code = from_win32(GetLastError());
  std::string named = os::win32::narrow_lossy(subject);
  return failure(kind, code, std::string(call) + " failed for " + named, named);
}

// The loader's documented entry point.
using CreateEnvironmentWithOptions =
    HRESULT(STDAPICALLTYPE*)(PCWSTR browser_executable_folder, PCWSTR user_data_folder,
                             ICoreWebView2EnvironmentOptions* options,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// The installed runtime DLL's export, which the loader calls in turn; not
// documented. The first argument is a one-byte C++ bool, `runtime_type` 0
// is the installed runtime, as opposed to a fixed-version folder.
using CreateEnvironmentInternal = HRESULT(STDAPICALLTYPE*)(
    bool unknown_flag, int runtime_type, PCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// Nothing checks that `Function` matches the export's real signature; that is up to the caller. A
// missing export comes back as null.
template <class Function>
Function export_of(HMODULE module, const char* name) {
  // GetProcAddress gives every export the same generic type.
  return reinterpret_cast<Function>(  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
      reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

std::optional<RuntimeVersion> folder_version(std::wstring_view folder) {
  while (!folder.empty() && folder.back() == L'\\') {
    folder.remove_suffix(1);
  }
  // Without a backslash find_last_of gives npos, and adding 1 wraps to 0, so the whole string is
  // the name.
  std::wstring_view name = folder.substr(folder.find_last_of(L'\\') + 1);
  RuntimeVersion version{};
  for (std::size_t part = 0; part < version.size(); ++part) {
    std::size_t length = 0;
    while (length < name.size() && name[length] >= L'0' && name[length] <= L'9') {
      ++length;
    }
    // Nine digits reach at most 999999999, which fits a 32-bit unsigned; ten could overflow the
    // sum below.
    if (length == 0 || length > 9) {
      return std::nullopt;
    }
    unsigned value = 0;
    for (wchar_t digit : name.substr(0, length)) {
      value = value * 10 + static_cast<unsigned>(digit - L'0');
    }
    version[part] = value;
    name.remove_prefix(length);
    bool last = part + 1 == version.size();
    // The last number must end the name and each earlier one must be followed by a dot, so both a
    // missing part and a trailing suffix are refused.
    if (last ? !name.empty() : (name.empty() || name.front() != L'.')) {
      return std::nullopt;
    }
    if (!last) {
      name.remove_prefix(1);
    }
  }
  return version;
}

std::optional<std::wstring> runtime_library_path(std::wstring_view folder) {
  if (!os::win32::is_absolute_path(folder)) {
    return std::nullopt;
  }
  auto version = folder_version(folder);
  // A folder whose name is no version is turned away just like one that is too old.
  if (!version || *version < minimum_runtime_version) {
    return std::nullopt;
  }
  std::wstring path(folder);
  // back() needs a non-empty path, which the version check has ensured: an empty folder has no
  // version.
  if (path.back() != L'\\') {
    path += L'\\';
  }
  path += L"EBWebView\\";
  path += process_architecture();
  path += L"\\EmbeddedBrowserWebView.dll";
  return path;
}

std::optional<std::wstring> find_installed_runtime(std::span<const HKEY> roots) {
  // The channel is the outer loop, so a more stable channel under a later root wins over a less
  // stable one under an earlier root. An entry whose folder or DLL does not hold up is passed over
  // and the search goes on.
  for (auto channel : channel_keys) {
    for (HKEY root : roots) {
      auto folder = read_string(root, channel, runtime_folder_value);
      if (!folder) {
        continue;
      }
      auto library = runtime_library_path(*folder);
      if (library && is_regular_file(*library)) {
        return library;
      }
    }
  }
  return std::nullopt;
}

// The path and the error can both be set: when creating the folder fails, its path is still
// returned beside the error. Only when the local data folder itself is not found is the path
// empty.
std::pair<std::wstring, std::optional<HostError>> prepare_user_data_folder(
    std::string_view identifier) {
  PWSTR local = nullptr;
  HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local);
  // The string has to be freed whether or not the call succeeded, so it is owned before the result
  // is looked at; freeing null does nothing.
  std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> local_owner(local, &CoTaskMemFree);
  if (FAILED(found)) {
    return {{},
            failure(HostFailure::data_folder_unavailable, found,
                    "SHGetKnownFolderPath(FOLDERID_LocalAppData) failed")};
  }
  std::wstring folder = std::wstring(local) + L'\\' + os::win32::widen_lossy(identifier);
  if (CreateDirectoryW(folder.c_str(), nullptr)) {
    return {folder, std::nullopt};
  }
  DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) {
    // ERROR_ALREADY_EXISTS is reported for a file of that name as well, so the attributes decide
    // whether it is a folder left by an earlier run or an obstacle.
    DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return {folder, std::nullopt};
    }
    // Something that is not a folder holds the name.
    error = ERROR_FILE_EXISTS;
  }
  std::string named = os::win32::narrow_lossy(folder);
  return {folder, failure(HostFailure::data_folder_not_created, from_win32(error),
                          "CreateDirectoryW failed for " + named, named)};
}

// Nothing returned means the creation was started, not that it is finished: its outcome arrives
// through `handler`. `library` is assigned only on success and must then outlive the use of the
// engine.
std::optional<HostError> begin_environment(
    const std::wstring& user_data_folder,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler, Library& library) {
  auto executable = os::win32::module_path();
  // An executable path that cannot be determined is treated like a missing loader, and the
  // registry is searched.
  auto directory = executable ? os::win32::parent_path(*executable) : std::nullopt;
  if (directory) {
    std::wstring loader_path = os::win32::join_path(*directory, loader_name);
    // A loader that is present settles the route: if it cannot be loaded or fails to start, that
    // error is returned and the installed runtime is not tried.
    if (is_regular_file(loader_path)) {
      // By its full path, and its own imports from the system folder: no
      // DLL of the same name elsewhere on the search path is ever loaded.
      Library loader(
          LoadLibraryExW(loader_path.c_str(), nullptr,
                         LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
      if (loader.get() == nullptr) {
        return last_error_for(HostFailure::loader_not_loaded, "LoadLibraryExW", loader_path);
      }
      auto create = export_of<CreateEnvironmentWithOptions>(
          loader.get(), "CreateCoreWebView2EnvironmentWithOptions");
      if (create == nullptr) {
        return last_error_for(HostFailure::loader_incomplete,
                              "GetProcAddress(CreateCoreWebView2EnvironmentWithOptions)",
                              loader_path);
      }
      // The null folder leaves finding the installed runtime to the loader, and the null options
      // mean its defaults.
      HRESULT started = create(nullptr, user_data_folder.c_str(), nullptr, handler);
      if (FAILED(started)) {
        std::string named = os::win32::narrow_lossy(loader_path);
        return failure(HostFailure::loader_not_starting_engine, started,
                       "CreateCoreWebView2EnvironmentWithOptions of " + named + " failed", named);
      }
      // Moved out only once the start has succeeded; on the returns above, the local owner still
      // holds the DLL.
      library = std::move(loader);
      return std::nullopt;
    }
  }

  // Within one channel, an installation for the whole machine is preferred to one for the current
  // user.
  const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
  auto runtime_path = find_installed_runtime(roots);
  if (!runtime_path) {
    return failure(HostFailure::engine_not_found, from_win32(ERROR_FILE_NOT_FOUND),
                   "no loader beside the executable and no installed runtime in the registry",
                   os::win32::narrow_lossy(loader_name));
  }
  // runtime_library_path accepts absolute folders only, so this names one exact file and the DLL
  // search order plays no part in finding it.
  Library runtime(LoadLibraryW(runtime_path->c_str()));
  if (runtime.get() == nullptr) {
    return last_error_for(HostFailure::engine_not_loaded, "LoadLibraryW", *runtime_path);
  }
  auto create = export_of<CreateEnvironmentInternal>(runtime.get(),
                                                     "CreateWebViewEnvironmentWithOptionsInternal");
  if (create == nullptr) {
    return last_error_for(HostFailure::engine_incomplete,
                          "GetProcAddress(CreateWebViewEnvironmentWithOptionsInternal)",
                          *runtime_path);
  }
  // What Microsoft's loader passes for the installed runtime and no options.
  HRESULT started = create(true, 0, user_data_folder.c_str(), nullptr, handler);
  if (FAILED(started)) {
    return failure(HostFailure::engine_not_started, started,
                   "CreateWebViewEnvironmentWithOptionsInternal of " +
                       os::win32::narrow_lossy(*runtime_path) + " failed");
  }
  // As with the loader, the DLL is handed over rather than let go here, because the environment is
  // still being created by its code.
  library = std::move(runtime);
  return std::nullopt;
}

}  // namespace bramil::host::win32
