// The Win32 window host: one main thread, apartment-threaded COM, Win32
// windows each holding a WebView2 controller, and a message-only window that
// receives the requests other threads make of the windows.
#pragma once

#include <WebView2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/application.hpp"
#include "host/host.hpp"
#include "host/navigation_policy.hpp"
#include "host/restoration.hpp"
#include "host/win32/com.hpp"
#include "host/win32/dispatcher.hpp"
#include "host/win32/failure_text.hpp"
#include "host/win32/geometry.hpp"
#include "host/win32/icon.hpp"
#include "host/win32/instance.hpp"
#include "host/win32/page_windows.hpp"
#include "host/win32/recovery.hpp"
#include "host/win32/runtime.hpp"
#include "host/win32/web_resource.hpp"
#include "os/steady_clock.hpp"

namespace bramil::host {
class NativeHost;
}  // namespace bramil::host

namespace bramil::host::win32 {

// Single-threaded COM on the main thread, left when its owner goes.
class ComApartment {
 public:
  ComApartment() = default;
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment();
  void entered() { entered_ = true; }

 private:
  bool entered_ = false;
};

// A request on a window, carried from any thread to the main thread, in
// the application's own terms; only the engine's call takes UTF-16.
struct WindowRequest {
  enum class Kind { navigate, evaluate };
  std::uint64_t window = 0;
  Kind kind = Kind::navigate;
  Url address{};         // navigate
  std::string script{};  // evaluate
};

// One window and its web view; main thread only.
struct MainThreadWindow {
  MainThreadWindow(os::Clock& clock, Url page, const WindowDescription& description)
      : restoration(clock, std::move(page), description.failure_script),
        failure_text(os::win32::widen_lossy(description.failure_text)) {}
  // A window a page of `opener` opened says it failed as its opener would.
  MainThreadWindow(os::Clock& clock, const MainThreadWindow& opener)
      : restoration(clock, opener.restoration.page(), opener.restoration.failure_script()),
        failure_text(opener.failure_text) {}

  NativeHost* host = nullptr;
  std::uint64_t id = 0;
  // The application's window this one belongs to: itself, or the one whose
  // page opened it, however many windows between.
  std::uint64_t application_window = 0;
  HWND handle = nullptr;
  LogicalSize minimum_inner_size;
  // The least the application's window may be; its pages' new windows take
  // the same, or less where their page asks for a smaller window.
  LogicalSize application_minimum;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> web_view;
  EventRegistrationToken requests_token{};
  // Shared with the web view's navigation handlers.
  std::shared_ptr<NavigationPolicy> navigation;
  // The environment the web view was made in.
  std::shared_ptr<ServedContent> served;
  // What the window shows and what was asked of it, through the engine's
  // failures; what is asked while the page comes back waits there.
  Restoration restoration;
  // Said by the window itself once no engine can be made for it.
  std::wstring failure_text;
  FailureText failure_text_shown;
  EventRegistrationToken process_failed_token{};
  EventRegistrationToken navigation_completed_token{};
  // The user may close the window while its web view is being made; the
  // close is carried out once it is ready.
  bool creating = true;
  bool close_pending = false;
  // The user's close was asked of the page, which has not answered yet.
  bool close_asked = false;
};

}  // namespace bramil::host::win32

namespace bramil::host {

class NativeHost final : public Host {
 public:
  NativeHost(const NativeHost&) = delete;
  NativeHost& operator=(const NativeHost&) = delete;
  ~NativeHost() override;

  Expected<Window, HostError> create_window(const WindowDescription& description) override;

  // Called from the window procedures.
  void carry_out(const win32::WindowRequest& request);
  void window_closing(win32::MainThreadWindow& window);
  void window_destroyed(win32::MainThreadWindow& window);
  // Another launch asks for the application: true once the window has come
  // forward, false when it is about to close.
  bool present(win32::MainThreadWindow& window);
  // From the loop, after a process of the window's engine failed.
  void repair(std::uint64_t id, win32::EngineRepair repair);
  // The window's web view finished a navigation that was not cancelled,
  // on `source`; or one that ended on the runtime's error page.
  void page_loaded(std::uint64_t id, const std::wstring& source);
  void load_failed(std::uint64_t id);
  // The page's answer to the script that replaces it, and the check of a
  // page that has not answered in time.
  void replace_answered(std::uint64_t id, bool ran);
  void replace_check(std::uint64_t id);
  // From the loop: a page of window `opener` asked for a window of its
  // own, which the request, once answered or dropped, tells the engine.
  void open_page_window(std::uint64_t opener, win32::PageWindowRequest& request);
  // From the loop: the window's page closed itself, or let the user's
  // close through.
  void page_closed(std::uint64_t id);

 private:
  // Only build_host makes one, with the window classes registered.
  struct Private;
  friend Expected<std::shared_ptr<Host>, HostError> build_host(AppContext context,
                                                               SessionInstance instance,
                                                               SetupStep setup);

 public:
  NativeHost(AppContext context, SessionInstance instance, SetupStep setup, Private);

 private:
  int run_loop() override;
  void quit_loop() override;
  void loop_ended() override;
  void release_engine() override;

  std::optional<HostError> ensure_environment();
  std::optional<HostError> create_controller(win32::MainThreadWindow& window);
  // The window's controller and web view, with their settings, handlers
  // and served content, showing nothing yet.
  std::optional<HostError> attach_web_view(win32::MainThreadWindow& window);
  // Carries out what the window's restoration answered; the window may be
  // gone afterwards.
  void carry_out(std::uint64_t id, const Restoration::Steps& steps);
  // A window of the host's class at `place` (CW_USEDEFAULT for where the
  // system puts it), its web view attached and `first_page` asked of it,
  // then kept.
  std::optional<HostError> make_window(std::unique_ptr<win32::MainThreadWindow> window,
                                       const std::wstring& title, POINT place,
                                       win32::PixelSize size,
                                       const std::function<HRESULT(ICoreWebView2&)>& first_page);
  void close_now(win32::MainThreadWindow& window);
  bool recreate_web_view(win32::MainThreadWindow& window);
  void forget_window(std::uint64_t id);

  // Declared first so that they go last: the runtime's code stays loaded and
  // COM initialised until every object of the runtime has been released.
  SessionInstance instance_;
  win32::Library runtime_library_;
  win32::ComApartment apartment_;
  win32::OwnedIcon icon_;
  win32::OwnedIcon small_icon_;
  std::shared_ptr<win32::Dispatcher> dispatcher_;
  std::shared_ptr<win32::ServedContent> served_;
  std::map<std::uint64_t, std::unique_ptr<win32::MainThreadWindow>> windows_;
  std::uint64_t next_window_id_ = 1;
  os::SteadyClock clock_;
};

struct Window::Backend {
  std::shared_ptr<win32::Dispatcher> dispatcher;
  // Reached only from the loop, which it outlives.
  NativeHost* host = nullptr;
  std::uint64_t id = 0;
};

}  // namespace bramil::host
