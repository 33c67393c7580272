// Starting a WebView2 environment: through Microsoft's loader, shipped beside
// the executable, which follows the runtime, channel and folder overrides a
// managed machine sets; or, for a bare executable copied without it, from
// the installed runtime as its updater records it in the registry.
#pragma once

#include <WebView2.h>
#include <windows.h>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "host/application.hpp"
#include "util/owner.hpp"

namespace bramil::host::win32 {

// A loaded DLL, freed with its owner. The environment's code lives in it,
// so the host keeps it for as long as it keeps the environment.
using Library = Unique<HMODULE, &FreeLibrary>;

using RuntimeVersion = std::array<unsigned, 4>;

// The version a runtime folder is named after ("…\Application\120.0.2210.91").
std::optional<RuntimeVersion> folder_version(std::wstring_view folder);

// Older runtimes lack the interfaces the host declares.
inline constexpr RuntimeVersion minimum_runtime_version = {86, 0, 616, 0};

// The runtime DLL of an installed runtime folder for this process's
// architecture; nothing for a folder that is not an absolute path or whose
// version is missing or too old.
std::optional<std::wstring> runtime_library_path(std::wstring_view folder);

// The first installed runtime DLL that exists, looking at each release
// channel from the most stable on, in each of `roots` in order (the 32-bit
// registry view, where the updater writes).
std::optional<std::wstring> find_installed_runtime(std::span<const HKEY> roots);

// The folder for browsing data, `identifier` under the user's local
// application-data folder, created when missing.
std::pair<std::wstring, std::optional<HostError>> prepare_user_data_folder(
    std::string_view identifier);

// The loader's name, looked for in the executable's own folder only.
inline constexpr std::wstring_view loader_name = L"WebView2Loader.dll";

// Starts creating an environment; on success `handler` is called later on
// this thread, from its message loop. `library` receives the DLL that must
// stay loaded.
std::optional<HostError> begin_environment(
    const std::wstring& user_data_folder,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler, Library& library);

}  // namespace bramil::host::win32
