// One instance per user session. A named mutex in the session's namespace,
// named after the application's identifier, marks the running instance for
// as long as its process lives; a launch that finds it held asks the main
// window, found by its class, to come forward, and ends.
#pragma once

#include <windows.h>

#include <string>

#include "host/application.hpp"
#include "os/win32/handle.hpp"
#include "util/expected.hpp"

namespace bramil::host::win32 {

// The main window's class, by which another launch finds it.
inline constexpr wchar_t window_class[] = L"bramil.host.window";
// Sent by another launch to a window of that class: come forward. A window
// that has done so answers present_answer.
inline constexpr UINT present_message = WM_APP + 3;
inline constexpr LRESULT present_answer = 0x62726d;

struct Instance {
  // Held by the first instance until its process ends.
  os::win32::Handle mark;
  // The mark was held: the instance that holds it has brought its window
  // forward.
  bool handed_over = false;
};

// Takes the mark, or has the instance that holds it bring its window
// forward. An instance that is still making its window, or whose window has
// gone because it is ending, is waited for, a few seconds at most; this
// launch runs as the first once the mark is let go.
Expected<Instance, HostError> become_instance(const std::string& identifier);

}  // namespace bramil::host::win32

namespace bramil::host {

struct SessionInstance::Mark {
  win32::Instance instance;
};

}  // namespace bramil::host
