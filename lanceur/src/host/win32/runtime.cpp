#include "host/win32/runtime.hpp"

#include <shlobj.h>

#include <memory>
#include <type_traits>

#include "host/win32/com.hpp"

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
  return L"arm64";
#elif defined(__x86_64__)
  return L"x64";
#else
  return L"x86";
#endif
}

struct KeyDeleter {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using KeyOwner = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyDeleter>;

bool is_absolute(std::wstring_view path) {
  bool drive = path.size() >= 3 &&
               ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
               path[1] == L':' && path[2] == L'\\';
  bool share = path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\';
  return drive || share;
}

bool is_regular_file(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<std::wstring> read_string(HKEY root, std::wstring_view subkey,
                                        std::wstring_view name) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, std::wstring(subkey).c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &opened) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  KeyOwner key(opened);
  std::wstring value_name(name);
  DWORD bytes = 0;
  if (RegGetValueW(key.get(), nullptr, value_name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                   &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegGetValueW(key.get(), nullptr, value_name.c_str(), RRF_RT_REG_SZ, nullptr, value.data(),
                   &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.resize(value.find(L'\0'));
  return value;
}

std::optional<std::wstring> executable_directory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return std::nullopt;
    }
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  auto separator = path.find_last_of(L'\\');
  if (separator == std::wstring::npos) {
    return std::nullopt;
  }
  path.resize(separator);
  return path;
}

RuntimeFailure last_error(std::string description) {
  return {from_win32(GetLastError()), std::move(description)};
}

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
  std::wstring_view name = folder.substr(folder.find_last_of(L'\\') + 1);
  RuntimeVersion version{};
  for (std::size_t part = 0; part < version.size(); ++part) {
    std::size_t length = 0;
    while (length < name.size() && name[length] >= L'0' && name[length] <= L'9') {
      ++length;
    }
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
  if (!is_absolute(folder)) {
    return std::nullopt;
  }
  auto version = folder_version(folder);
  if (!version || *version < minimum_runtime_version) {
    return std::nullopt;
  }
  std::wstring path(folder);
  if (path.back() != L'\\') {
    path += L'\\';
  }
  path += L"EBWebView\\";
  path += process_architecture();
  path += L"\\EmbeddedBrowserWebView.dll";
  return path;
}

std::optional<std::wstring> find_installed_runtime(std::span<const HKEY> roots) {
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

std::pair<std::wstring, std::optional<RuntimeFailure>> prepare_user_data_folder(
    std::string_view identifier) {
  PWSTR local = nullptr;
  HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local);
  std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> local_owner(local, &CoTaskMemFree);
  if (FAILED(found)) {
    return {{}, RuntimeFailure{found, "le dossier des données locales est introuvable"}};
  }
  std::wstring folder = std::wstring(local) + L'\\' + to_wide(identifier);
  if (CreateDirectoryW(folder.c_str(), nullptr)) {
    return {folder, std::nullopt};
  }
  auto failure = last_error("le dossier de données " + to_utf8(folder) + " n'a pas pu être créé");
  if (failure.code == from_win32(ERROR_ALREADY_EXISTS)) {
    DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return {folder, std::nullopt};
    }
    // Something that is not a folder holds the name.
    failure.code = from_win32(ERROR_FILE_EXISTS);
  }
  return {folder, failure};
}

std::optional<RuntimeFailure> begin_environment(
    const std::wstring& user_data_folder,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler,
    Library& library) {
  if (auto directory = executable_directory()) {
    std::wstring loader_path = *directory + L"\\WebView2Loader.dll";
    if (is_regular_file(loader_path)) {
      Library loader(LoadLibraryW(loader_path.c_str()));
      if (loader.get() == nullptr) {
        return last_error("WebView2Loader.dll n'a pas pu être chargé");
      }
      auto create = export_of<webview2::CreateEnvironmentWithOptions>(
          loader.get(), webview2::create_environment_with_options);
      if (create == nullptr) {
        return last_error("WebView2Loader.dll n'offre pas la création d'un environnement");
      }
      HRESULT started = create(nullptr, user_data_folder.c_str(), nullptr, handler);
      if (FAILED(started)) {
        return RuntimeFailure{started, "le moteur WebView2 n'a pas pu démarrer"};
      }
      library = std::move(loader);
      return std::nullopt;
    }
  }

  const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
  auto runtime_path = find_installed_runtime(roots);
  if (!runtime_path) {
    return RuntimeFailure{from_win32(ERROR_FILE_NOT_FOUND), "le moteur WebView2 est introuvable"};
  }
  Library runtime(LoadLibraryW(runtime_path->c_str()));
  if (runtime.get() == nullptr) {
    return last_error("le moteur WebView2 (" + to_utf8(*runtime_path) + ") n'a pas pu être chargé");
  }
  auto create = export_of<webview2::CreateEnvironmentInternal>(
      runtime.get(), webview2::create_environment_internal);
  if (create == nullptr) {
    return last_error("le moteur WebView2 installé n'offre pas la création d'un environnement");
  }
  HRESULT started = create(true, 0, user_data_folder.c_str(), nullptr, handler);
  if (FAILED(started)) {
    return RuntimeFailure{started, "le moteur WebView2 n'a pas pu démarrer"};
  }
  library = std::move(runtime);
  return std::nullopt;
}

}  // namespace bramil::host::win32
