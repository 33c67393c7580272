/*
 * Starts real child processes through SystemProcessLauncher and checks their start, their end and
 * what they inherit. Most tests go through start_fixture, which installs a fixture program with a
 * list of behaviours, starts it and waits for the report the child writes about itself. The
 * Process object gives the launcher's view and the report the child's, so a test can compare the
 * two. The tests on inheritance change the standard handles of the whole test process for the
 * duration of a start and put them back before any assertion can leave the test. The last test
 * runs job_fixture.exe as a separate launcher, because that launcher has to be killed.
 */
#include "os/win32/process.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "os/win32/handle.hpp"
#include "os/win32/probe.hpp"
#include "support.hpp"

namespace bramil::test {
namespace {

using namespace std::chrono_literals;
using os::ExitState;

// `process` is null when the start failed, so tests assert it before they use either member.
struct Started {
  std::unique_ptr<os::Process> process;
  Report report;
};

// Starts the fixture as python.exe in `directory` with `behaviour` and waits
// for its report.
Started start_fixture(const TemporaryDirectory& directory, std::vector<std::string> behaviour,
                      const std::string& working_directory = {}) {
  const std::wstring report = join(directory.path(), L"report.txt");
  // Removes the report of an earlier start in the same directory, which wait_for_report could
  // otherwise take for the new one. The result is ignored, since usually there is no such file.
  DeleteFileW(report.c_str());
  behaviour.push_back("report " + utf8(report));
  const std::wstring program = install_interpreter(directory.path(), L"python.exe", behaviour);
  os::win32::SystemProcessLauncher launcher;
  auto process = launcher.start(
      {.program = utf8(program),
       .arguments = {},
       .working_directory = working_directory.empty() ? utf8(directory.path()) : working_directory,
       .environment_overrides = {}});
  // An assertion that returns cannot be used in a function with a result, so the failure is
  // recorded and an empty Started handed back.
  if (!process) {
    ADD_FAILURE() << process.error().description;
    return {};
  }
  auto seen = wait_for_report(report);
  EXPECT_TRUE(seen);
  // A report that never came has already failed the expectation above; the caller still gets the
  // process, with a default Report in place of the child's.
  return {std::move(process).value(), seen.value_or(Report{})};
}

// Polls until the state is no longer `running`, for at most 20 seconds. On a timeout it returns
// `running`, so the caller's comparison fails instead of the test hanging.
ExitState wait_for_state_change(os::Process& process) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  ExitState state = process.query_exit();
  while (state == ExitState::running && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    state = process.query_exit();
  }
  return state;
}

TEST(SystemProcess, termination_ends_the_child_with_exit_code_1) {
  const TemporaryDirectory directory;
  auto started = start_fixture(directory, {});
  ASSERT_TRUE(started.process);
  EXPECT_EQ(started.process->query_exit(), ExitState::running);
  started.process->terminate();
  // The exit code is read through the process id, independently of the Process object, whose own
  // view is checked next.
  EXPECT_EQ(wait_for_exit(started.report.pid, 10s), 1U);
  EXPECT_EQ(wait_for_state_change(*started.process), ExitState::ended);
  // Once more on the ended process: it fails inside and changes nothing.
  started.process->terminate();
  EXPECT_EQ(started.process->query_exit(), ExitState::ended);
}

TEST(SystemProcess, an_exit_with_code_259_is_seen_as_an_end) {
  // 259 is STILL_ACTIVE, which GetExitCodeProcess alone cannot tell apart.
  for (const char* code : {"0", "3", "259"}) {
    const TemporaryDirectory directory;
    // The second number is the exit code. With 259, a query that trusted the code alone would
    // answer `running` until the deadline in wait_for_state_change.
    auto started = start_fixture(directory, {std::string("exit-after 200 ") + code});
    ASSERT_TRUE(started.process);
    EXPECT_EQ(wait_for_state_change(*started.process), ExitState::ended) << code;
  }
}

TEST(SystemProcess, releasing_the_process_leaves_it_running) {
  const TemporaryDirectory directory;
  auto started = start_fixture(directory, {});
  ASSERT_TRUE(started.process);
  // Destroys the Process object while the child runs. From here on the child can be reached only
  // by the id in its report.
  started.process.reset();
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(is_running(started.report.pid));
  // The child was given no exit behaviour, so the test has to end it itself.
  kill_process(started.report.pid);
}

TEST(SystemProcess, the_child_runs_in_the_requested_working_directory) {
  const TemporaryDirectory directory;
  // The space in the name shows that the directory reaches the child unsplit.
  const std::wstring app = directory.make(L"Mon Bramil\\app");
  auto started = start_fixture(directory, {"exit-after 0 0"}, utf8(app));
  ASSERT_TRUE(started.process);
  EXPECT_EQ(started.report.working_directory, app);
}

TEST(SystemProcess, programs_that_cannot_run_are_start_failures) {
  const TemporaryDirectory directory;
  const std::wstring bin = directory.make(L"bin");
  directory.make(L"bin\\dossier.exe");
  write_file(join(bin, L"texte.exe"), "not a program\n");
  // With only `bin` on PATH, the bare names below cannot match a program installed on the machine.
  const ScopedVariable path(L"PATH", bin);
  os::win32::SystemProcessLauncher launcher;
  // In order: a name found nowhere, a name that matches only a directory, a file that is no
  // executable image, a full path to nothing, and a byte that is not valid UTF-8. Each must come
  // back as an error from start, not as a process.
  const std::vector<std::string> programs = {"introuvable", "dossier", "texte",
                                             utf8(join(bin, L"absent.exe")), "\xff"};
  for (const auto& program : programs) {
    auto process = launcher.start({.program = program,
                                   .arguments = {},
                                   .working_directory = utf8(directory.path()),
                                   .environment_overrides = {}});
    EXPECT_FALSE(process) << program;
  }
}

TEST(SystemProcess, the_child_inherits_the_launcher_standard_handles_present) {
  struct Case {
    const char* name;
    bool output;
    bool error;
    // What the launcher reads for a handle it lacks.
    HANDLE absent = nullptr;
  };
  const std::vector<Case> cases = {{"output and error", true, true},
                                   {"error only", false, true},
                                   {"output only", true, false},
                                   {"none", false, false},
                                   {"none, read as invalid", false, false, INVALID_HANDLE_VALUE}};
  for (const auto& [name, output, error, absent] : cases) {
    // Neither pipe end is inheritable. A pipe seen in the child therefore got there because the
    // launcher passed it on, not through ordinary inheritance.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &attributes, 0));
    const os::win32::Handle reader(read_end);
    os::win32::Handle writer(write_end);
    // Standard handles belong to the whole process, so they are saved here and restored as soon as
    // the start is over.
    HANDLE saved[3] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                       GetStdHandle(STD_ERROR_HANDLE)};
    SetStdHandle(STD_INPUT_HANDLE, absent);
    // Output and error share one write end, so a single read collects what the child wrote to
    // both.
    SetStdHandle(STD_OUTPUT_HANDLE, output ? writer.get() : absent);
    SetStdHandle(STD_ERROR_HANDLE, error ? writer.get() : absent);
    const TemporaryDirectory directory;
    const DWORD launcher = GetCurrentProcessId();
    auto started =
        start_fixture(directory, {"stdout to-output", "stderr to-error",
                                  "check-process " + std::to_string(launcher), "exit-after 0 0"});
    // Has to precede the assertions: ASSERT_TRUE returns from the test, and later tests would then
    // run with handles to a closed pipe.
    SetStdHandle(STD_INPUT_HANDLE, saved[0]);
    SetStdHandle(STD_OUTPUT_HANDLE, saved[1]);
    SetStdHandle(STD_ERROR_HANDLE, saved[2]);
    ASSERT_TRUE(started.process) << name;
    // Waiting before reading cannot block the child, since its few bytes fit into the pipe's
    // buffer.
    ASSERT_TRUE(wait_for_exit(started.report.pid, 10s)) << name;
    // The launcher's duplicates are closed, so once the child has ended this
    // end is the pipe's only writer.
    writer.reset();
    std::string received;
    char buffer[256];
    DWORD got = 0;
    // Once no writer is left and the pipe is empty, ReadFile fails and the loop ends. With a write
    // end still open anywhere it would wait for ever.
    while (ReadFile(reader.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
      received.append(buffer, got);
    }
    // The texts are joined without a separator, output first: "to-outputto-error" when both are
    // present, an empty string when neither is.
    std::string expected = std::string(output ? "to-output" : "") + (error ? "to-error" : "");
    EXPECT_EQ(received, expected) << name;
    // An absent handle reaches the child as no pipe: what the child has
    // instead (nothing, or a console of its own) is the system's choice,
    // and never a handle to the launcher itself.
    ASSERT_EQ(started.report.standard_handles.size(), 3U) << name;
    EXPECT_NE(started.report.standard_handles[0], "pipe") << name;
    // Compared in both directions: a handle that is present must arrive as a pipe, and one that is
    // absent must not.
    EXPECT_EQ(started.report.standard_handles[1] == "pipe", output) << name;
    EXPECT_EQ(started.report.standard_handles[2] == "pipe", error) << name;
    EXPECT_FALSE(started.report.processes[launcher]) << name << ": a handle to the launcher";
  }
}

TEST(SystemProcess, a_child_holds_none_of_the_launchers_inheritable_handles) {
  // Inherited handles keep their values in the child. Many handles of our
  // own first put the later values above any the child has of its own, so
  // a value that names a handle there can only be an inherited one.
  std::vector<os::win32::Handle> filler;
  filler.reserve(512);
  for (int i = 0; i < 512; ++i) {
    filler.emplace_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  }
  ASSERT_TRUE(os::win32::start_windows_sockets());
  // The probe's socket comes from the function under test and is compared with an ordinary one,
  // which is inheritable by default.
  const os::win32::Socket probe_socket = os::win32::open_probe_socket();
  ASSERT_TRUE(probe_socket.valid());
  // Winsock makes a socket inheritable unless told otherwise.
  const os::win32::Socket ordinary(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  ASSERT_TRUE(ordinary.valid());
  // The event is inheritable on purpose. It would reach the child if the launcher switched
  // inheritance on without limiting it to chosen handles.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const os::win32::Handle event(CreateEventW(&inheritable, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event);
  // Turns a handle into its number, the form in which the child is asked about it. Sockets are
  // integers already and need only the cast.
  const auto value = [](auto handle) { return reinterpret_cast<std::uintptr_t>(handle); };
  const std::vector<unsigned long long> values = {
      static_cast<unsigned long long>(probe_socket.get()),
      static_cast<unsigned long long>(ordinary.get()), value(event.get())};

  // With a standard handle to pass and with none: inheritance is on in the
  // first case only, and must reach that handle alone.
  for (const bool with_output : {true, false}) {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &attributes, 0));
    const os::win32::Handle reader(read_end);
    const os::win32::Handle writer(write_end);
    HANDLE saved[3] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                       GetStdHandle(STD_ERROR_HANDLE)};
    // Input and error are absent in both rounds, so the output handle alone decides whether there
    // is anything to inherit.
    SetStdHandle(STD_INPUT_HANDLE, nullptr);
    SetStdHandle(STD_OUTPUT_HANDLE, with_output ? writer.get() : nullptr);
    SetStdHandle(STD_ERROR_HANDLE, nullptr);
    std::vector<std::string> behaviour = {"exit-after 0 0"};
    for (const auto handle : values) {
      // The child looks these numbers up in its own handle table; a number means something there
      // only if the handle was inherited under the same value.
      behaviour.push_back("check-handle " + std::to_string(handle));
    }
    const TemporaryDirectory directory;
    auto started = start_fixture(directory, behaviour);
    SetStdHandle(STD_INPUT_HANDLE, saved[0]);
    SetStdHandle(STD_OUTPUT_HANDLE, saved[1]);
    SetStdHandle(STD_ERROR_HANDLE, saved[2]);
    ASSERT_TRUE(started.process);
    for (const auto handle : values) {
      EXPECT_FALSE(started.report.handles[handle])
          << "handle " << handle << " reached the child, with output " << with_output;
    }
    ASSERT_EQ(started.report.standard_handles.size(), 3U);
    // Also guards the checks above: in the first round it proves that inheritance did take place,
    // so the other handles were held back and not merely missed because nothing was inherited.
    EXPECT_EQ(started.report.standard_handles[1] == "pipe", with_output);
  }
}

TEST(SystemProcess, the_child_is_in_the_launchers_job_from_its_start) {
  const TemporaryDirectory directory;
  auto started = start_fixture(directory, {"exit-after 0 0"});
  ASSERT_TRUE(started.process);
  // The child reports this about its own beginning, so a job joined only after it had begun to run
  // would not satisfy the test.
  EXPECT_TRUE(started.report.began_in_job);
}

// The launcher ended from outside, as the task manager does: its service
// goes with it, while what the service itself started stays.
TEST(SystemProcess,
     a_launcher_ended_from_outside_takes_its_service_along_but_not_the_services_child) {
  const TemporaryDirectory directory;
  // Both paths are quoted because they may contain spaces. The directory must not end in a
  // backslash, which before the closing quote would make that quote part of the argument. The
  // string is not const, as CreateProcessW may write to its buffer.
  std::wstring command_line =
      L"\"" + beside_self(L"job_fixture.exe") + L"\" tie \"" + directory.path() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created{};
  ASSERT_TRUE(CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &created));
  const os::win32::Handle launcher(created.hProcess);
  const os::win32::Handle launcher_thread(created.hThread);

  const std::wstring ids_path = join(directory.path(), L"ids.txt");
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // The fixture renames the finished file into place, so once the name exists both ids can be
  // read. If it never appears, the loop gives up after 30 seconds.
  while (GetFileAttributesW(ids_path.c_str()) == INVALID_FILE_ATTRIBUTES &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  // Zero stands for "not reported": reading from a file that could not be opened leaves both
  // values as they are, and the assertion below then stops the test.
  DWORD service_id = 0;
  DWORD own_child_id = 0;
  {
    std::ifstream ids(ids_path.c_str());
    ids >> service_id >> own_child_id;
  }
  ASSERT_NE(service_id, 0U) << "the service did not report";
  constexpr DWORD access = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION;
  // Opened while both processes still run. The handles keep the process objects, so the waits
  // below work after an end, and the ids cannot pass to other processes in the meantime.
  // SYNCHRONIZE is the right needed for waiting.
  const os::win32::Handle service(OpenProcess(access, FALSE, service_id));
  const os::win32::Handle own_child(OpenProcess(access, FALSE, own_child_id));
  ASSERT_TRUE(service && own_child);

  // TerminateProcess gives the launcher no chance to run code of its own, so the end of the
  // service has to come from the system.
  ASSERT_TRUE(TerminateProcess(launcher.get(), 9));

  EXPECT_EQ(WaitForSingleObject(service.get(), 10000), WAIT_OBJECT_0)
      << "the service outlived its launcher";
  // Here the timeout is the success. The service has normally ended by now, so half a second more
  // is enough to see whether its child was taken along.
  EXPECT_EQ(WaitForSingleObject(own_child.get(), 500), WAIT_TIMEOUT)
      << "the service's own child was ended with it";
  // The own child is meant to survive and would sleep on for up to two minutes. The service is
  // included in case the tie did not hold; the checks above are expectations, not assertions, so
  // that this point is reached even then.
  kill_process(own_child_id);
  kill_process(service_id);
}

}  // namespace
}  // namespace bramil::test
