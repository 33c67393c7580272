// Child processes on Win32.
#pragma once

#include <memory>

#include "os/process.hpp"
#include "os/win32/handle.hpp"

namespace bramil::os::win32 {

// The flags of every start: a child with no console window, which reads an
// environment block in UTF-16, given an extended start-up information (the
// list of handles it inherits, and its job).
inline constexpr DWORD creation_flags =
    CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT;
static_assert(creation_flags == 0x08080400);

class SystemProcess final : public Process {
 public:
  SystemProcess(Handle process, Handle thread) noexcept;

  ExitState query_exit() override;
  void terminate() override;

 private:
  Handle process_;
  // Never used, only owned: the start handed it over with the process.
  Handle thread_;
};

class SystemProcessLauncher final : public ProcessLauncher {
 public:
  Expected<std::unique_ptr<Process>, StartError> start(const StartRequest& request) override;
};

}  // namespace bramil::os::win32
