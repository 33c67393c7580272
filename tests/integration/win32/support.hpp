// Helpers of the Win32 integration tests: temporary directories, files, the
// interpreter fixture, child processes whose output is captured, and the
// fixture's reports.
#pragma once

#include <windows.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bramil::test {

// A fresh directory under the Windows temporary folder, removed with all it
// holds when the object goes.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  ~TemporaryDirectory();

  [[nodiscard]] const std::wstring& path() const { return path_; }
  // `relative` below this directory, with its parent directories created.
  std::wstring make(std::wstring_view relative) const;

 private:
  std::wstring path_;
};

std::wstring join(std::wstring_view directory, std::wstring_view name);
void make_directories(const std::wstring& path);
void write_file(const std::wstring& path, std::string_view content);
std::string utf8(std::wstring_view text);
std::wstring utf16(std::string_view text);

// The path of this test program, and of a file beside it.
std::wstring self_path();
std::wstring beside_self(std::wstring_view name);

// Copies the interpreter fixture to `directory`\`file_name` and gives it the
// behaviour lines. Returns the copy's path.
std::wstring install_interpreter(const std::wstring& directory, std::wstring_view file_name,
                                 const std::vector<std::string>& behaviour);

// The running user's SID as text, for SDDL; empty when unreadable.
std::wstring own_sid_text();
// Replaces the folder's access list with the one an SDDL "D:..." gives, as
// the properties dialog would. Wine keeps of it what a Unix mode can say:
// the owner's rights and everyone's, not a group such as Authenticated
// Users.
void set_access_list(const std::wstring& folder, const std::wstring& sddl);

// Has Wine name this process as the owner of the listening `socket` in the
// system's connection tables, as Windows does from the start: Wine 8 does so
// only once the process holds the socket's descriptor itself, which a query
// of the socket gives it.
void name_listener_owner_as_windows_does(UINT_PTR socket);

// What the fixture saw, read from its report.
struct Report {
  std::wstring module;
  DWORD pid = 0;
  std::wstring working_directory;
  std::wstring command_line;
  std::vector<std::wstring> shell_arguments;
  std::vector<std::wstring> runtime_arguments;
  std::vector<std::wstring> environment;
  // Standard input, output and error: "none", "disk", "char", "pipe".
  std::vector<std::string> standard_handles;
  // Whether it was in a job at its first instruction of its own.
  bool began_in_job = false;
  // For each handle value asked about: whether it names a handle there.
  std::map<unsigned long long, bool> handles;
  // For each process asked about: whether a handle there names it.
  std::map<DWORD, bool> processes;
};

// Waits until the report exists, for at most `limit`.
std::optional<Report> wait_for_report(const std::wstring& path,
                                      std::chrono::milliseconds limit = std::chrono::seconds(30));

// An instant on the performance counter, which every process reads alike.
using CounterTime = std::chrono::nanoseconds;
CounterTime counter_now();

// One line of a fixture's start log.
struct LogEntry {
  std::wstring module;
  CounterTime started;
  // Its command line as CommandLineToArgvW splits it.
  std::vector<std::wstring> arguments;
};
std::vector<LogEntry> read_log(const std::wstring& path);

// Waits for the process with that id to end and gives its exit code;
// nothing when it is still running after `limit`.
std::optional<DWORD> wait_for_exit(DWORD pid, std::chrono::milliseconds limit);

// True while the process with that id runs.
bool is_running(DWORD pid);

// Ends a process by id; for cleaning up after a test.
void kill_process(DWORD pid);

struct Captured {
  DWORD exit_code = 0;
  std::string standard_output;
  std::string standard_error;
};

// Runs `program` with `arguments` in `working_directory`, its output and
// errors captured, and waits for it to end.
Captured run_captured(const std::wstring& program, const std::vector<std::wstring>& arguments,
                      const std::wstring& working_directory = {});

// `text` with its one closing line break removed ("\r\n" from a text-mode
// stream); anything else is returned unchanged and so fails a comparison.
std::string without_line_break(std::string_view text);

// Copies this test program to `directory`\bramil.exe, where it plays the
// launcher, and runs the copy as run_captured does.
Captured run_copy_of_self(const std::wstring& directory, const std::vector<std::wstring>& arguments,
                          const std::wstring& working_directory = {});

// Sets an environment variable of this process for the object's lifetime.
class ScopedVariable {
 public:
  ScopedVariable(std::wstring name, const std::optional<std::wstring>& value);
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable();

 private:
  std::wstring name_;
  std::optional<std::wstring> previous_;
};

}  // namespace bramil::test
