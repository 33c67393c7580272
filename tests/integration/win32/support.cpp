/*
 * Sets up folders, files and programs for a Win32 test, runs them, and reads back what they
 * printed or wrote. Paths and text are UTF-16 here and UTF-8 in files; utf8 and utf16 cross
 * between the two and throw on malformed input. Reports and logs are words split at whitespace,
 * with their text in hex, which from_hex decodes. A failed copy, write or start throws
 * std::runtime_error, whereas the waiting functions return nothing when their limit passes.
 * Cleanup ignores errors, so it never turns a passing test into a failing one.
 */
#include "support.hpp"

#include <windows.h>
#include <winsock2.h>
// shellapi.h builds on the declarations of windows.h.
#include <shellapi.h>
// Both build on the declarations of windows.h.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "os/win32/account.hpp"
#include "os/win32/command_line.hpp"
#include "os/win32/handle.hpp"
#include "os/win32/module_path.hpp"
#include "os/win32/text.hpp"
#include "os/win32/windows_path.hpp"
#include "util/owner.hpp"

namespace bramil::test {

namespace {

using os::win32::Handle;

// Works depth first, because RemoveDirectoryW takes only an empty directory. An entry that cannot
// be deleted stays, and so do the directories above it.
void remove_tree(const std::wstring& path) {
  WIN32_FIND_DATAW entry{};
  HANDLE search = FindFirstFileW(join(path, L"*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      // Entering "." would recurse without end and ".." would climb out of the tree. In a
      // do-while, continue still evaluates the condition, so the search moves on.
      if (name == L"." || name == L"..") {
        continue;
      }
      const std::wstring child = join(path, name);
      // A junction or directory link is not entered: the files behind it may lie outside the tree
      // and would be deleted with it.
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
          (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        remove_tree(child);
      } else if (!DeleteFileW(child.c_str())) {
        // DeleteFileW refuses directories, so a directory link ends up here; RemoveDirectoryW
        // removes the link and leaves its target alone.
        RemoveDirectoryW(child.c_str());
      }
    } while (FindNextFileW(search, &entry));
    // An open search keeps a handle on the directory, so it is closed before the directory is
    // removed.
    FindClose(search);
  }
  RemoveDirectoryW(path.c_str());
}

// Each pair of digits is one byte of UTF-8: "c3a9" gives the bytes C3 A9, which is "é". "-" stands
// for empty text, since an empty word would be lost between the separators. Digits that are not
// hex make std::stoi throw.
std::wstring from_hex(std::string_view hex) {
  if (hex == "-") {
    return {};
  }
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return utf16(bytes);
}

// Ends when ReadFile fails, as it does on a pipe once all its write handles are closed. A write
// handle left open in this process would block it forever.
std::string read_whole(HANDLE pipe) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    text.append(buffer, got);
  }
  return text;
}

}  // namespace

std::string utf8(std::wstring_view text) {
  auto narrow = os::win32::narrow(text);
  if (!narrow) {
    throw std::runtime_error("text is not valid UTF-16");
  }
  return *narrow;
}

std::wstring utf16(std::string_view text) {
  auto wide = os::win32::widen(text);
  if (!wide) {
    throw std::runtime_error("text is not valid UTF-8");
  }
  return *wide;
}

std::wstring join(std::wstring_view directory, std::wstring_view name) {
  return os::win32::join_path(directory, name);
}

void make_directories(const std::wstring& path) {
  if (auto parent = os::win32::parent_path(path)) {
    if (GetFileAttributesW(parent->c_str()) == INVALID_FILE_ATTRIBUTES) {
      make_directories(*parent);
    }
  }
  CreateDirectoryW(path.c_str(), nullptr);
}

void write_file(const std::wstring& path, std::string_view content) {
  // Binary mode keeps '\n' from being written as "\r\n".
  std::ofstream file(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!file) {
    throw std::runtime_error("cannot write " + utf8(path));
  }
}

TemporaryDirectory::TemporaryDirectory() {
  static std::atomic<unsigned> counter{0};
  wchar_t temporary[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
  // The process id separates test programs running at once, and the counter separates directories
  // made within one clock tick.
  path_ = join(std::wstring_view(temporary, length),
               L"bramil-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                   std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(counter++));
  make_directories(path_);
}

TemporaryDirectory::~TemporaryDirectory() { remove_tree(path_); }

std::wstring TemporaryDirectory::make(std::wstring_view relative) const {
  std::wstring full = join(path_, relative);
  make_directories(full);
  return full;
}

std::wstring self_path() { return os::win32::module_path().value(); }

std::wstring beside_self(std::wstring_view name) {
  return join(*os::win32::parent_path(self_path()), name);
}

std::wstring install_interpreter(const std::wstring& directory, std::wstring_view file_name,
                                 const std::vector<std::string>& behaviour) {
  make_directories(directory);
  std::wstring copy = join(directory, file_name);
  if (!CopyFileW(beside_self(L"interpreter.exe").c_str(), copy.c_str(), FALSE)) {
    throw std::runtime_error("cannot copy the interpreter fixture to " + utf8(copy));
  }
  std::string lines;
  for (const auto& line : behaviour) {
    lines += line + '\n';
  }
  // The last four characters are replaced, so "python.exe" gets "python.behaviour" beside it;
  // `file_name` has to end in an extension of that length.
  write_file(copy.substr(0, copy.size() - 4) + L".behaviour", lines);
  return copy;
}

void name_listener_owner_as_windows_does(UINT_PTR socket) {
  u_long pending = 0;
  ioctlsocket(socket, static_cast<long>(FIONREAD), &pending);
}

std::wstring own_sid_text() {
  auto sid = os::win32::current_user_sid();
  wchar_t* text = nullptr;
  if (sid.empty() || !ConvertSidToStringSidW(sid.data(), &text)) {
    return {};
  }
  std::wstring copy(text);
  LocalFree(text);
  return copy;
}

// A failed ASSERT returns from this function only; the calling test goes on unless it checks for a
// fatal failure.
void set_access_list(const std::wstring& folder, const std::wstring& sddl) {
  PSECURITY_DESCRIPTOR made = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                   &made, nullptr));
  // `entries` will point into this descriptor, which therefore has to live until the access list
  // is set.
  const Unique<void*, LocalFree> descriptor(made);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL entries = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor.get(), &present, &entries, &defaulted));
  std::wstring path = folder;
  // The protected flag shuts out entries inherited from the parent folder, leaving those of `sddl`
  // alone.
  ASSERT_EQ(SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, entries, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
}

std::optional<Report> wait_for_report(const std::wstring& path, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::ifstream file;
  // The file is tried before the clock, so even a limit of zero gets one attempt.
  while (!(file = std::ifstream(std::filesystem::path(path), std::ios::binary))) {
    if (std::chrono::steady_clock::now() > deadline) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Report report;
  std::string key;
  std::string value;
  // An unknown key is skipped together with its one value.
  while (file >> key >> value) {
    if (key == "module") {
      report.module = from_hex(value);
    } else if (key == "pid") {
      report.pid = static_cast<DWORD>(std::stoul(value));
    } else if (key == "cwd") {
      report.working_directory = from_hex(value);
    } else if (key == "command-line") {
      report.command_line = from_hex(value);
    } else if (key == "shell-arg") {
      report.shell_arguments.push_back(from_hex(value));
    } else if (key == "crt-arg") {
      report.runtime_arguments.push_back(from_hex(value));
    } else if (key == "env") {
      report.environment.push_back(from_hex(value));
    } else if (key == "began-in-job") {
      report.began_in_job = value == "yes";
    } else if (key == "standard-handle") {
      report.standard_handles.push_back(value);
    } else if (key == "handle") {
      // This key and "process" carry a third word, which would otherwise be read as the next key:
      // "handle 124 yes" sets handles[124] to true.
      std::string answer;
      file >> answer;
      report.handles[std::stoull(value)] = answer == "yes";
    } else if (key == "process") {
      std::string answer;
      file >> answer;
      report.processes[static_cast<DWORD>(std::stoul(value))] = answer == "yes";
    }
  }
  return report;
}

namespace {

// At 10,000,000 ticks a second, 25,000,000 ticks become 2,500,000,000 ns. The product is taken in
// double because in 64-bit integers it would overflow beyond about 9.2 billion ticks, some 15
// minutes at that rate.
CounterTime to_counter_time(long long counter) {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  return CounterTime(static_cast<long long>(static_cast<double>(counter) * 1e9 /
                                            static_cast<double>(frequency.QuadPart)));
}

}  // namespace

// Converts as read_log does, so the result compares directly with LogEntry::started.
CounterTime counter_now() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return to_counter_time(now.QuadPart);
}

std::vector<LogEntry> read_log(const std::wstring& path) {
  std::vector<LogEntry> entries;
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  std::string module;
  long long counter = 0;
  std::string command_line;
  while (file >> module >> counter >> command_line) {
    std::vector<std::wstring> arguments;
    int count = 0;
    // The array and its strings are one allocation, so they are copied out first and a single
    // LocalFree releases them all.
    if (wchar_t** split = CommandLineToArgvW(from_hex(command_line).c_str(), &count)) {
      arguments.assign(split, split + count);
      LocalFree(split);
    }
    entries.push_back({from_hex(module), to_counter_time(counter), std::move(arguments)});
  }
  return entries;
}

// Also gives nothing when the process cannot be opened, for instance because its id is no longer
// in use.
std::optional<DWORD> wait_for_exit(DWORD pid, std::chrono::milliseconds limit) {
  const Handle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.valid()) {
    return std::nullopt;
  }
  if (WaitForSingleObject(process.get(), static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  return code;
}

// An ended process can still be opened while someone holds a handle to it, so opening proves
// nothing; the zero wait times out only if it has not ended.
bool is_running(DWORD pid) {
  const Handle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
  return process.valid() && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

void kill_process(DWORD pid) {
  const Handle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
  if (process.valid()) {
    TerminateProcess(process.get(), 99);
  }
}

Captured run_captured(const std::wstring& program, const std::vector<std::wstring>& arguments,
                      const std::wstring& working_directory) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read = nullptr;
  HANDLE out_write = nullptr;
  HANDLE err_read = nullptr;
  HANDLE err_write = nullptr;
  CreatePipe(&out_read, &out_write, &inheritable, 0);
  CreatePipe(&err_read, &err_write, &inheritable, 0);
  const Handle output_reader(out_read);
  Handle output_writer(out_write);
  const Handle error_reader(err_read);
  Handle error_writer(err_write);
  // The child inherits every inheritable handle, so the read ends lose that flag and stay here.
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  // CreateProcessW may modify the command line in place, hence a writable string.
  std::wstring line = os::win32::build_command_line(program, arguments);
  PROCESS_INFORMATION created{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      working_directory.empty() ? nullptr : working_directory.c_str(), &startup,
                      &created)) {
    throw std::runtime_error("cannot start " + utf8(program));
  }
  const Handle process(created.hProcess);
  const Handle thread(created.hThread);
  // The child now has its own copies of the write ends. Unless these are closed, read_whole never
  // sees the end of either pipe.
  output_writer.reset();
  error_writer.reset();

  Captured captured;
  // Both pipes are drained at once: a child blocked on a full error pipe would never finish the
  // output being read here.
  std::thread error_reading([&] { captured.standard_error = read_whole(error_reader.get()); });
  captured.standard_output = read_whole(output_reader.get());
  error_reading.join();
  // A child can close its output before it ends, and its exit code is final only once it has
  // ended.
  WaitForSingleObject(process.get(), INFINITE);
  GetExitCodeProcess(process.get(), &captured.exit_code);
  return captured;
}

// "\r\n" is tried first, or its '\r' would remain. Only one break goes: "a\n\n" becomes "a\n".
std::string without_line_break(std::string_view text) {
  if (text.ends_with("\r\n")) {
    text.remove_suffix(2);
  } else if (text.ends_with('\n')) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

Captured run_copy_of_self(const std::wstring& directory, const std::vector<std::wstring>& arguments,
                          const std::wstring& working_directory) {
  make_directories(directory);
  const std::wstring copy = join(directory, L"bramil.exe");
  if (!CopyFileW(self_path().c_str(), copy.c_str(), FALSE)) {
    throw std::runtime_error("cannot copy the test program to " + utf8(copy));
  }
  return run_captured(copy, arguments, working_directory);
}

// A `value` of nullopt removes the variable for the object's lifetime.
ScopedVariable::ScopedVariable(std::wstring name, const std::optional<std::wstring>& value)
    : name_(std::move(name)) {
  std::wstring buffer(32768, L'\0');
  const DWORD length =
      GetEnvironmentVariableW(name_.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  // Length 0 alone cannot tell an empty variable from a missing one, hence the look at the error
  // code.
  if (length > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
    buffer.resize(length);
    previous_ = buffer;
  }
  SetEnvironmentVariableW(name_.c_str(), value ? value->c_str() : nullptr);
}

// Objects for the same variable have to go in reverse order of creation, as nested scopes do, for
// the first value to come back.
ScopedVariable::~ScopedVariable() {
  SetEnvironmentVariableW(name_.c_str(), previous_ ? previous_->c_str() : nullptr);
}

}  // namespace bramil::test
