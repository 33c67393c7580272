#include "os/win32/process.hpp"

#include <array>
#include <vector>

#include "os/win32/command_line.hpp"
#include "os/win32/environment_block.hpp"
#include "os/win32/program_search.hpp"
#include "os/win32/text.hpp"
#include "util/immortal.hpp"

namespace bramil::os::win32 {

namespace {

Unexpected<StartError> failure(std::string description) {
  return Unexpected{StartError{std::move(description)}};
}

// Inheritable copies of the launcher's standard handles, for the child's
// start-up information. Closed again once the child exists: it has its own.
struct InheritedStandardHandles {
  std::array<Handle, 3> copies;
  bool any = false;
};

InheritedStandardHandles duplicate_standard_handles() {
  InheritedStandardHandles inherited;
  constexpr std::array<DWORD, 3> kinds = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    HANDLE original = GetStdHandle(kinds.at(i));
    if (!KernelHandle::valid(original)) {
      continue;
    }
    inherited.any = true;
    HANDLE copy = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &copy, 0, TRUE,
                        DUPLICATE_SAME_ACCESS)) {
      inherited.copies.at(i).reset(copy);
    }
  }
  return inherited;
}

// The job that ties the service's life to the launcher's: when the launcher
// ends in any way (closed, killed from the task manager, crashed) the system
// closes this last handle to the job and ends every process in it. Silent
// breakaway keeps the service's own children out of it, so only the process
// the launcher started is ever ended. Built on first use and never closed
// by the launcher itself: no destructor may run at exit, and the handle is
// not inheritable, so no child holds the job open.
HANDLE launcher_job() {
  static const Immortal<Handle> job([] {
    Handle created(CreateJobObjectW(nullptr, nullptr));
    if (!created) {
      return created;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
    if (!SetInformationJobObject(created.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
      created.reset();
    }
    return created;
  }());
  return job.value.get();
}

}  // namespace

SystemProcess::SystemProcess(Handle process, Handle thread) noexcept
    : process_(std::move(process)), thread_(std::move(thread)) {}

ExitState SystemProcess::query_exit() {
  // The wait comes first: 259 (STILL_ACTIVE) is also an exit code a process
  // may end with, so GetExitCodeProcess alone cannot tell.
  switch (WaitForSingleObject(process_.get(), 0)) {
    case WAIT_TIMEOUT:
      return ExitState::running;
    case WAIT_OBJECT_0: {
      DWORD code = 0;
      return GetExitCodeProcess(process_.get(), &code) ? ExitState::ended : ExitState::unknown;
    }
    default:
      return ExitState::unknown;
  }
}

void SystemProcess::terminate() {
  // A process that has already ended makes this fail with
  // ERROR_ACCESS_DENIED; that is the expected outcome then, not an error.
  TerminateProcess(process_.get(), 1);
}

Expected<std::unique_ptr<Process>, StartError> SystemProcessLauncher::start(
    const StartRequest& request) {
  auto program_name = widen(request.program);
  auto working_directory = widen(request.working_directory);
  if (!program_name || !working_directory) {
    return failure("the start request is not valid UTF-8");
  }
  std::vector<std::wstring> arguments;
  for (const auto& argument : request.arguments) {
    auto wide = widen(argument);
    if (!wide) {
      return failure("the start request is not valid UTF-8");
    }
    arguments.push_back(std::move(*wide));
  }
  std::vector<WideSetting> settings;
  for (const auto& setting : request.environment_overrides) {
    auto name = widen(setting.name);
    auto value = widen(setting.value);
    if (!name || !value) {
      return failure("the start request is not valid UTF-8");
    }
    settings.push_back({std::move(*name), std::move(*value)});
  }

  const auto program = resolve_program(*program_name, current_search_directories());
  if (!program) {
    return failure(request.program + " was not found");
  }
  std::wstring command_line = build_command_line(*program, arguments);

  std::vector<std::wstring> variables;
  {
    const std::unique_ptr<wchar_t, decltype(&FreeEnvironmentStringsW)> block(
        GetEnvironmentStringsW(), &FreeEnvironmentStringsW);
    // A child given only the launcher's own setting would run without PATH,
    // the system folders and the user's variables: no start is better.
    if (!block) {
      return failure("the launcher's environment cannot be read");
    }
    variables = split_environment_block(block.get());
  }
  std::wstring environment = build_environment_block(variables, settings);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  const InheritedStandardHandles standard = duplicate_standard_handles();
  if (standard.any) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = standard.copies[0].get();
    startup.hStdOutput = standard.copies[1].get();
    startup.hStdError = standard.copies[2].get();
  }

  PROCESS_INFORMATION created{};
  if (!CreateProcessW(program->c_str(), command_line.data(), nullptr, nullptr, TRUE, creation_flags,
                      environment.data(), working_directory->c_str(), &startup, &created)) {
    const DWORD error = GetLastError();
    return failure(describe_error("CreateProcessW", error));
  }
  // Assigned after creation: the creation flags stay as they are, and with
  // silent breakaway whatever the child starts stays outside the job anyway.
  // A refusal (the launcher already in a job that forbids it) leaves the
  // child untied, still a started service.
  if (HANDLE job = launcher_job(); job != nullptr) {
    AssignProcessToJobObject(job, created.hProcess);
  }
  return std::unique_ptr<Process>(
      std::make_unique<SystemProcess>(Handle(created.hProcess), Handle(created.hThread)));
}

}  // namespace bramil::os::win32
