// What a window's web view is made of, each part on its own: the engine's
// environment and a window's controller, each made asynchronously and
// waited for on this thread's loop, the settings of an application's web
// view, and the scripts and focus a page is given.
#pragma once

#include <WebView2.h>
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/application.hpp"
#include "host/win32/com.hpp"
#include "host/win32/runtime.hpp"
#include "util/expected.hpp"

namespace bramil::host::win32 {

// The environment keeping its browsing data in the folder named after
// `identifier`. `library` receives the DLL that must stay loaded while it
// lives.
Expected<ComPtr<ICoreWebView2Environment>, HostError> create_environment(
    std::string_view identifier, Library& library);

// One attempt at a controller in `window`; E_ABORT when the loop was asked
// to end first.
HRESULT create_controller(ICoreWebView2Environment& environment, HWND window,
                          ComPtr<ICoreWebView2Controller>& controller);

// An application's web view, not a browser's: pages get no channel to the
// host, and there are no developer tools.
std::optional<HostError> apply_application_settings(ICoreWebView2& web_view);

// The result is the page's to give; nothing reads it.
void evaluate_script(ICoreWebView2& web_view, const std::wstring& script);
// `answered` hears, on this thread, whether the script ran: the runtime
// fails it where no page could run it. A call the runtime refuses at once
// is a failed HRESULT, and `answered` is then never called.
HRESULT evaluate_script(ICoreWebView2& web_view, const std::wstring& script,
                        std::function<void(bool ran)> answered);

// Moves the keyboard focus into the web view, as a click would, so that the
// page takes typing at once.
void focus_web_view(const ComPtr<ICoreWebView2Controller>& controller);

}  // namespace bramil::host::win32
