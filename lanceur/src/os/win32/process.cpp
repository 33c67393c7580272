#include "os/win32/process.hpp"

#include <array>
#include <cstddef>
#include <optional>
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
  // Whether the child is told its standard handles, rather than left to
  // the system's defaults.
  bool given = false;

  // The copies that exist: exactly what the child may inherit.
  [[nodiscard]] std::vector<HANDLE> list() const {
    std::vector<HANDLE> present;
    for (const auto& copy : copies) {
      if (copy.valid()) {
        present.push_back(copy.get());
      }
    }
    return present;
  }
};

// The attributes of an extended start-up information, deleted with it. The
// values are referred to, not copied: they must outlive the creation.
class AttributeList {
 public:
  explicit AttributeList(DWORD count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, count, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (size != 0 && InitializeProcThreadAttributeList(list, count, 0, &size)) {
      list_ = list;
    }
  }
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;
  AttributeList(AttributeList&&) = delete;
  AttributeList& operator=(AttributeList&&) = delete;
  ~AttributeList() {
    if (list_ != nullptr) {
      DeleteProcThreadAttributeList(list_);
    }
  }

  [[nodiscard]] LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }
  bool set(DWORD_PTR attribute, void* value, SIZE_T size) {
    return list_ != nullptr &&
           UpdateProcThreadAttribute(list_, 0, attribute, value, size, nullptr, nullptr);
  }

 private:
  std::vector<std::byte> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

InheritedStandardHandles duplicate_standard_handles() {
  InheritedStandardHandles inherited;
  constexpr std::array<DWORD, 3> kinds = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    HANDLE original = GetStdHandle(kinds.at(i));
    // Left to the system, a handle that reads as INVALID_HANDLE_VALUE
    // reaches the child as a copy of that value, which names the launcher's
    // own process: the child is told it has none instead.
    inherited.given = inherited.given || original != nullptr;
    if (!KernelHandle::valid(original)) {
      continue;
    }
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

  const InheritedStandardHandles standard = duplicate_standard_handles();
  std::vector<HANDLE> inherited = standard.list();
  HANDLE job = launcher_job();

  // The child is put in the job before its first instruction where the
  // system takes a job list (Windows 10 1607 and later); elsewhere, or when
  // the creation in the job is refused, it joins the job once created.
  const auto create = [&](bool in_job, PROCESS_INFORMATION& created) -> std::optional<DWORD> {
    AttributeList attributes(2);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    if (standard.given) {
      startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
      startup.StartupInfo.hStdInput = standard.copies[0].get();
      startup.StartupInfo.hStdOutput = standard.copies[1].get();
      startup.StartupInfo.hStdError = standard.copies[2].get();
    }
    // Inheritance reaches the standard handles' copies alone, and is off
    // when there are none: whatever else the launcher's libraries hold
    // inheritable (a Winsock socket is, by default) stays here.
    if (!inherited.empty() && !attributes.set(PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                              inherited.size() * sizeof(HANDLE))) {
      return GetLastError();
    }
    if (in_job && !attributes.set(PROC_THREAD_ATTRIBUTE_JOB_LIST, &job, sizeof job)) {
      return ERROR_NOT_SUPPORTED;
    }
    startup.lpAttributeList = attributes.get();
    if (!CreateProcessW(program->c_str(), command_line.data(), nullptr, nullptr,
                        inherited.empty() ? FALSE : TRUE, creation_flags, environment.data(),
                        working_directory->c_str(), &startup.StartupInfo, &created)) {
      return GetLastError();
    }
    return std::nullopt;
  };

  PROCESS_INFORMATION created{};
  bool joined = job != nullptr && !create(true, created).has_value();
  if (!joined) {
    if (const auto error = create(false, created)) {
      return failure(describe_error("CreateProcessW", *error));
    }
    // With silent breakaway whatever the child starts stays outside the job
    // anyway. A refusal (the launcher already in a job that forbids it)
    // leaves the child untied, still a started service.
    if (job != nullptr) {
      AssignProcessToJobObject(job, created.hProcess);
    }
  }
  return std::unique_ptr<Process>(
      std::make_unique<SystemProcess>(Handle(created.hProcess), Handle(created.hThread)));
}

}  // namespace bramil::os::win32
