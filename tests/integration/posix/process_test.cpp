// Starting, querying, terminating and releasing real child processes.
#include "os/posix/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "os/posix/own_environment.hpp"
#include "os/posix/unique_fd.hpp"
#include "support.hpp"

namespace bramil::test {
namespace {

namespace fs = std::filesystem;
using os::ExitState;

// What the Python stand-in for the companion reported about itself.
struct Report {
  std::vector<std::string> arguments;
  std::string working_directory;
  // A multimap, because an environment block can hold the same name twice and a plain map would
  // hide it.
  std::multimap<std::string, std::string> environment;
};

// Each line is a kind, a tab and a value. Lines of other kinds are skipped.
Report parse_report(const std::string& text) {
  Report report;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto tab = line.find('\t');
    const auto kind = line.substr(0, tab);
    const auto value = line.substr(tab + 1);
    if (kind == "argument") {
      report.arguments.push_back(value);
    } else if (kind == "cwd") {
      report.working_directory = value;
    } else if (kind == "environ") {
      // Splits at the first equals sign only, so A=b=c gives the name A and the value b=c.
      const auto equals = value.find('=');
      report.environment.emplace(value.substr(0, equals), value.substr(equals + 1));
    }
  }
  return report;
}

// An empty result means the variable was absent, while one empty string means it was set to
// nothing. More than one value means the child was given duplicates.
std::vector<std::string> values_of(const Report& report, const std::string& name) {
  std::vector<std::string> values;
  auto [first, last] = report.environment.equal_range(name);
  for (auto it = first; it != last; ++it) {
    values.push_back(it->second);
  }
  return values;
}

class ProcessTest : public testing::Test {
 protected:
  ScratchDirectory scratch;
  os::posix::SystemProcessLauncher launcher{std::nullopt};

  // Shared by whatever a test starts, so a test that starts several children removes it between
  // them, or it would read the previous child's report.
  [[nodiscard]] fs::path report_path() const { return scratch.path() / "report"; }

  // Starts this same binary again. The variable makes main run the named child mode, which gets
  // the report path as its argument.
  [[nodiscard]] os::StartRequest child_request(std::string_view mode) const {
    return {.program = test_binary().string(),
            .arguments = {report_path().string()},
            .working_directory = scratch.path().string(),
            .environment_overrides = {{child_mode_variable, std::string(mode)}}};
  }

  // Records the failure and returns null, so callers must check the pointer before using it.
  std::unique_ptr<os::Process> start(const os::StartRequest& request) {
    auto started = launcher.start(request);
    if (!started) {
      ADD_FAILURE() << "start failed: " << started.error().description;
      return nullptr;
    }
    return std::move(started).value();
  }

  // Runs the Python stand-in with `script` as its one argument in `folder`.
  Report run_python_stand_in(const fs::path& script, const fs::path& folder) {
    // The copy throws if the script already exists, so each call in a test needs a path of its
    // own.
    fs::copy_file(fs::path(BRAMIL_POSIX_FIXTURES) / "report.py", script);
    auto process =
        start({.program = BRAMIL_TEST_PYTHON,
               .arguments = {script.string()},
               .working_directory = folder.string(),
               .environment_overrides = {{"BRAMIL_SANS_NAVIGATEUR", "1"},
                                         {"BRAMIL_TEST_REPORT", report_path().string()}}});
    // Waits for the end before reading, since the report is complete only then.
    if (!process || !await_end(*process, generous_limit)) {
      ADD_FAILURE() << "the Python stand-in did not run to its end";
      return {};
    }
    return parse_report(read_file(report_path()));
  }

  // Returns the pid that the child itself wrote, which also proves that it got as far as its child
  // mode and not just through the start. The handle goes to the caller through `process`, and -1
  // means that no report came.
  pid_t started_child_pid(std::string_view mode, std::unique_ptr<os::Process>& process) {
    process = start(child_request(mode));
    auto pid_text = await_file(report_path(), generous_limit);
    if (!process || !pid_text) {
      ADD_FAILURE() << "the child did not report its pid";
      return -1;
    }
    return std::stoi(*pid_text);
  }
};

TEST_F(ProcessTest, script_path_with_spaces_and_accents_arrives_as_one_argument_in_the_app_folder) {
  const auto app = scratch.path() / "Mes programmes à moi" / "app";
  fs::create_directories(app);
  const auto script = app / "serveur de Noël.py";

  const auto report = run_python_stand_in(script, app);

  // One element, spaces and accents intact: a command line split or quoted on the way would give
  // several arguments or a changed one.
  EXPECT_EQ(report.arguments, std::vector<std::string>{script.string()});
  EXPECT_EQ(report.working_directory, app.string());
}

TEST_F(ProcessTest, child_sees_bramil_sans_navigateur_set_to_1_even_when_the_launcher_had_0) {
  const ScopedVariable already_set("BRAMIL_SANS_NAVIGATEUR", "0");
  // Names differ by case on POSIX: this one is another variable and passes as it is.
  const ScopedVariable other_case("bramil_sans_navigateur", "0");
  const ScopedVariable inherited("BRAMIL_TEST_INHERITED", "présent");

  const auto report = run_python_stand_in(scratch.path() / "server.py", scratch.path());

  // Exactly one entry is expected. Adding the override beside the inherited value would give both
  // 0 and 1 here, and which one the child obeyed would depend on how it reads its environment.
  EXPECT_EQ(values_of(report, "BRAMIL_SANS_NAVIGATEUR"), std::vector<std::string>{"1"});
  EXPECT_EQ(values_of(report, "bramil_sans_navigateur"), std::vector<std::string>{"0"});
  EXPECT_EQ(values_of(report, "BRAMIL_TEST_INHERITED"), std::vector<std::string>{"présent"});
}

TEST_F(ProcessTest, what_the_launcher_sets_for_its_own_libraries_never_reaches_a_child) {
  const ScopedVariable users("BRAMIL_TEST_USERS_OWN", "le sien");
  const ScopedVariable unset("BRAMIL_TEST_LAUNCHERS_OWN", std::nullopt);

  // The first name already has the user's value and keeps it. The second is unset, so the
  // launcher's value takes effect in this process, but it must be filtered out of what children
  // get.
  os::posix::set_for_own_process("BRAMIL_TEST_USERS_OWN", "le nôtre");
  os::posix::set_for_own_process("BRAMIL_TEST_LAUNCHERS_OWN", "le nôtre");

  EXPECT_STREQ(std::getenv("BRAMIL_TEST_USERS_OWN"), "le sien") << "the user's value was replaced";
  EXPECT_STREQ(std::getenv("BRAMIL_TEST_LAUNCHERS_OWN"), "le nôtre");
  const auto report = run_python_stand_in(scratch.path() / "server.py", scratch.path());
  EXPECT_EQ(values_of(report, "BRAMIL_TEST_USERS_OWN"), std::vector<std::string>{"le sien"});
  EXPECT_TRUE(values_of(report, "BRAMIL_TEST_LAUNCHERS_OWN").empty());
}

TEST_F(ProcessTest,
       what_the_launcher_replaces_for_its_own_libraries_reaches_a_child_as_the_user_had_it) {
  const ScopedVariable users("BRAMIL_TEST_REPLACED_USERS", "le sien");
  // Set but empty is kept apart from unset: the child must get an empty value for this one and no
  // variable at all for the next.
  const ScopedVariable empty("BRAMIL_TEST_REPLACED_EMPTY", "");
  const ScopedVariable unset("BRAMIL_TEST_REPLACED_UNSET", std::nullopt);
  const ScopedVariable overridden("BRAMIL_SANS_NAVIGATEUR", "0");

  for (const char* name : {"BRAMIL_TEST_REPLACED_USERS", "BRAMIL_TEST_REPLACED_EMPTY",
                           "BRAMIL_TEST_REPLACED_UNSET", "BRAMIL_SANS_NAVIGATEUR"}) {
    os::posix::replace_for_own_process(name, "le nôtre");
    // The second replacement is the trap: remembering the current value again would record the
    // launcher's first text as the user's, and the child would receive it.
    os::posix::replace_for_own_process(name, "le nôtre, encore");
    EXPECT_STREQ(std::getenv(name), "le nôtre, encore") << name;
  }
  const auto report = run_python_stand_in(scratch.path() / "server.py", scratch.path());

  EXPECT_EQ(values_of(report, "BRAMIL_TEST_REPLACED_USERS"), std::vector<std::string>{"le sien"});
  EXPECT_EQ(values_of(report, "BRAMIL_TEST_REPLACED_EMPTY"), std::vector<std::string>{""});
  EXPECT_TRUE(values_of(report, "BRAMIL_TEST_REPLACED_UNSET").empty());
  // What the launcher sets for the child itself still wins.
  EXPECT_EQ(values_of(report, "BRAMIL_SANS_NAVIGATEUR"), std::vector<std::string>{"1"});
}

TEST_F(ProcessTest, child_holds_none_of_the_launchers_descriptors) {
  // Opened the careless way, without close-on-exec, as a library might.
  os::posix::UniqueFd socket_fd(::socket(AF_INET, SOCK_STREAM, 0));
  int pipe_ends[2] = {-1, -1};
  ASSERT_EQ(::pipe(pipe_ends), 0);
  os::posix::UniqueFd pipe_read(pipe_ends[0]);
  os::posix::UniqueFd pipe_write(pipe_ends[1]);
  os::posix::UniqueFd file(::open(test_binary().c_str(), O_RDONLY));
  // Asks for the lowest free number from 200 up, so closing only a low range of descriptors would
  // not pass.
  os::posix::UniqueFd high(::fcntl(file.get(), F_DUPFD, 200));
  ASSERT_TRUE(socket_fd && file && high);

  auto process = start(child_request(child_mode::list_descriptors));
  ASSERT_TRUE(process);
  ASSERT_TRUE(await_end(*process, generous_limit));

  std::set<int> held;
  std::istringstream listing(read_file(report_path()));
  for (int fd = 0; listing >> fd;) {
    held.insert(fd);
  }
  // The expected set is taken from the test's own streams and not fixed at 0, 1 and 2, because the
  // test may itself run with one of them closed.
  std::set<int> standard_streams;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1) {
      standard_streams.insert(fd);
    }
  }
  EXPECT_EQ(held, standard_streams);
}

TEST_F(ProcessTest, child_starts_with_no_signal_blocked_whatever_the_starting_thread_blocks) {
  sigset_t blocked;
  ::sigemptyset(&blocked);
  ::sigaddset(&blocked, SIGTERM);
  ::sigaddset(&blocked, SIGUSR1);
  sigset_t previous;
  // Blocks the signals in this thread only. A new process inherits the mask of the thread that
  // creates it, and exec keeps it.
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);

  // The mask is put back right after the start and before any assertion, so an early return cannot
  // leave later tests with these signals blocked.
  auto process = start(child_request(child_mode::blocked_signals));
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ASSERT_TRUE(process);
  ASSERT_TRUE(await_end(*process, generous_limit));

  EXPECT_EQ(read_file(report_path()), "SigBlk:\t0000000000000000");
}

// The web engine ignores signals in the launcher (SIGPIPE among them) and a
// thread may block some; an exec keeps both, so the launcher must undo them.
TEST_F(ProcessTest, an_interpreter_starts_with_every_signal_at_its_default_and_none_blocked) {
  // The destructor restores the defaults even when an assertion leaves the test early. Otherwise
  // the ignored signals would carry over into the tests that follow.
  struct IgnoredSignals {
    IgnoredSignals() {
      for (int signal : {SIGPIPE, SIGUSR2, SIGHUP, SIGALRM, SIGRTMAX}) {
        ::signal(signal, SIG_IGN);
      }
    }
    IgnoredSignals(const IgnoredSignals&) = delete;
    IgnoredSignals& operator=(const IgnoredSignals&) = delete;
    ~IgnoredSignals() {
      for (int signal : {SIGPIPE, SIGUSR2, SIGHUP, SIGALRM, SIGRTMAX}) {
        ::signal(signal, SIG_DFL);
      }
    }
  } ignored;
  sigset_t blocked;
  ::sigemptyset(&blocked);
  ::sigaddset(&blocked, SIGTERM);
  ::sigaddset(&blocked, SIGQUIT);
  sigset_t previous;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);

  // The program is a script, so the state is checked as an interpreter finds it, after the kernel
  // has gone through the script to its shell.
  auto process = start({.program = (fs::path(BRAMIL_POSIX_FIXTURES) / "signals.sh").string(),
                        .arguments = {report_path().string()},
                        .working_directory = scratch.path().string(),
                        .environment_overrides = {}});
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ASSERT_TRUE(process);
  ASSERT_TRUE(await_end(*process, generous_limit));

  // Signals 32 and 33 too, which glibc keeps for itself and its own spawn
  // leaves ignored, and the last one, 64.
  EXPECT_EQ(read_file(report_path()),
            "SigBlk: 0000000000000000\n"
            "SigIgn: 0000000000000000\n");
}

TEST_F(ProcessTest, terminate_ends_a_child_that_ignores_polite_signals) {
  std::unique_ptr<os::Process> process;
  // Waiting for the child's report makes sure that it is in its sleep mode before it is ended. The
  // pid itself is not needed here.
  started_child_pid(child_mode::sleep, process);
  ASSERT_TRUE(process);
  ASSERT_EQ(process->query_exit(), ExitState::running);

  process->terminate();

  EXPECT_TRUE(await_end(*process, generous_limit));
}

TEST_F(ProcessTest, a_child_seen_to_have_ended_leaves_no_zombie) {
  std::unique_ptr<os::Process> process;
  started_child_pid(child_mode::exit, process);
  ASSERT_TRUE(process);

  ASSERT_TRUE(await_end(*process, generous_limit));

  EXPECT_TRUE(has_no_children());
  // The child is already reaped, so nothing about it can be asked of the kernel any more; the
  // handle has to remember the answer.
  EXPECT_EQ(process->query_exit(), ExitState::ended);
}

// Gone from this process's children, as a reaped child is; never reaps.
bool await_reaped(pid_t pid, std::chrono::milliseconds limit) {
  // Uses the steady clock, so a change of the system time cannot shorten or stretch the wait.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    siginfo_t info{};
    // WNOHANG keeps the call from blocking and WNOWAIT leaves a zombie in place. The call succeeds
    // for a child that still runs and for one that has ended but is not reaped, so only ECHILD
    // shows that it is gone.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 &&
        errno == ECHILD) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(ProcessTest, a_child_that_ends_by_itself_is_reaped_without_being_asked_held_or_not) {
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "held" : "released while it runs");
    // Without this, the second round could read the first child's pid and send the signal to that
    // number.
    fs::remove(report_path());
    std::unique_ptr<os::Process> process;
    const pid_t pid = started_child_pid(child_mode::sleep, process);
    ASSERT_TRUE(process);
    if (!held) {
      // From here no handle is left to ask about the child, so the reaping must happen without
      // one.
      process.reset();
    }
    // Ended from outside, as a service killed by the system would be.
    ASSERT_EQ(::kill(pid, SIGKILL), 0);

    EXPECT_TRUE(await_reaped(pid, generous_limit)) << "the child stayed <defunct>";
    if (held) {
      // Asked only after the reaping, so the state must have been kept when the child was
      // collected.
      EXPECT_EQ(process->query_exit(), ExitState::ended);
      // Nothing left to end: the handle reaches no process at all now.
      process->terminate();
      EXPECT_EQ(process->query_exit(), ExitState::ended);
    }
  }
  EXPECT_TRUE(has_no_children());
}

TEST_F(ProcessTest, a_child_the_launcher_ends_itself_is_left_for_whoever_inherits_it) {
  std::unique_ptr<os::Process> process;
  const pid_t pid = started_child_pid(child_mode::sleep, process);
  ASSERT_TRUE(process);

  process->terminate();

  // Its end stays there to be read, by this holder or by the launcher's
  // parent once the launcher, on its way out, has gone.
  siginfo_t info{};
  // Without WNOHANG this blocks until the child has ended, and WNOWAIT leaves it to be collected
  // later. `info` then holds the cause of the end.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  // Here false is the wanted answer: for 300 ms nothing reaps the child, unlike one that ends by
  // itself.
  EXPECT_FALSE(await_reaped(pid, std::chrono::milliseconds(300)));
  EXPECT_EQ(info.si_code, CLD_KILLED);
  EXPECT_EQ(info.si_status, SIGKILL);
  // This query collects the child, which is why none is left on the next line.
  EXPECT_EQ(process->query_exit(), ExitState::ended);
  EXPECT_TRUE(has_no_children());
}

TEST_F(ProcessTest, releasing_a_process_leaves_it_running) {
  std::unique_ptr<os::Process> process;
  const pid_t pid = started_child_pid(child_mode::sleep, process);
  ASSERT_TRUE(process);

  process.reset();
  // Leaves time for an unwanted signal to take effect; checking at once could find a child that
  // was about to die.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  EXPECT_TRUE(child_is_running(pid));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// A second child, created with the very pid the first one had, stands for
// any process the system may later give that number to.
pid_t create_process_with_pid(pid_t wanted) {
  clone_args arguments{};
  // Makes the new process an ordinary child, whose end a plain waitpid can collect.
  arguments.exit_signal = SIGCHLD;
  // The kernel takes the address of an array of pids as an integer. One entry sets the pid in the
  // current namespace, and choosing it needs privilege.
  arguments.set_tid = reinterpret_cast<std::uintptr_t>(&wanted);
  arguments.set_tid_size = 1;
  // Returns twice, as fork does: 0 in the new process, the pid in the parent, or -1 with errno
  // set.
  const long created = ::syscall(SYS_clone3, &arguments, sizeof arguments);
  if (created == 0) {
    for (;;) {
      ::pause();
    }
  }
  return static_cast<pid_t>(created);
}

TEST_F(ProcessTest, terminate_never_reaches_a_process_that_reused_the_pid) {
  // The number may be taken by someone else between the reap and the
  // clone; then the attempt is made again with a new child.
  for (int attempt = 0; attempt < 10; ++attempt) {
    fs::remove(report_path());
    std::unique_ptr<os::Process> ended;
    const pid_t pid = started_child_pid(child_mode::exit, ended);
    ASSERT_TRUE(ended);
    // The first child must be reaped before the clone, because a zombie still holds its number.
    ASSERT_TRUE(await_end(*ended, generous_limit));

    const pid_t successor = create_process_with_pid(pid);
    // Someone else has the number, so this round proves nothing and a new child is tried. Any
    // other failure reaches the assertion below and is reported with its errno.
    if (successor < 0 && errno == EEXIST) {
      continue;
    }
    ASSERT_EQ(successor, pid) << "cannot create a process with a chosen pid: "
                              << std::strerror(errno);

    // A handle that signalled by bare number would now kill the successor, which has the same pid
    // and is also a child of this process.
    ended->terminate();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    EXPECT_TRUE(child_is_running(successor));
    EXPECT_EQ(ended->query_exit(), ExitState::ended);
    // Checked again after the query, because a wait by pid number could have collected the
    // successor in place of the first child.
    EXPECT_TRUE(child_is_running(successor)) << "the query reaped the successor";
    ::kill(successor, SIGKILL);
    ::waitpid(successor, nullptr, 0);
    return;
  }
  FAIL() << "the freed pid was taken by another process every time";
}

TEST_F(ProcessTest, with_sigchld_ignored_a_child_is_still_seen_running_then_ended) {
  // A launcher started by a parent that ignores SIGCHLD inherits that, and
  // the kernel then reaps children on its own.
  struct IgnoredSigchld {
    IgnoredSigchld() { ::signal(SIGCHLD, SIG_IGN); }
    IgnoredSigchld(const IgnoredSigchld&) = delete;
    IgnoredSigchld& operator=(const IgnoredSigchld&) = delete;
    ~IgnoredSigchld() { ::signal(SIGCHLD, SIG_DFL); }
  } ignored;

  std::unique_ptr<os::Process> process;
  // No zombie stays behind in this setting, and a wait for the pid fails once the child is gone.
  // The handle must still tell running from ended.
  started_child_pid(child_mode::sleep, process);
  ASSERT_TRUE(process);
  EXPECT_EQ(process->query_exit(), ExitState::running);
  process->terminate();
  EXPECT_TRUE(await_end(*process, generous_limit));
}

TEST_F(ProcessTest, a_program_that_cannot_run_is_a_start_failure_and_leaves_no_child) {
  const auto not_executable = scratch.path() / "plain";
  write_file(not_executable, "#!/bin/sh\nexit 0\n");
  // With no execute bit for anyone, even root is refused, so the case holds whatever account runs
  // the tests.
  fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);
  const auto unrunnable = scratch.path() / "garbage";
  // It has every owner permission but no format the kernel knows, so the failure comes from the
  // exec itself and not from a check of permissions.
  write_file(unrunnable, "neither a binary nor a script\n");
  fs::permissions(unrunnable, fs::perms::owner_all);
  const auto directory = scratch.path() / "dossier";
  fs::create_directory(directory);

  struct Case {
    const char* situation;
    os::StartRequest request;
  };
  auto with_program = [this](const fs::path& program) {
    auto request = child_request(child_mode::exit);
    request.program = program.string();
    return request;
  };
  // The program here is valid and only the folder is missing, so a start that ignored the failed
  // change of folder would succeed and be caught.
  auto missing_folder = child_request(child_mode::exit);
  missing_folder.working_directory = (scratch.path() / "absent").string();
  auto bare_unknown = child_request(child_mode::exit);
  bare_unknown.program = "bramil-programme-introuvable";

  const Case cases[] = {
      {"a file without execute permission", with_program(not_executable)},
      {"an executable file the kernel cannot run", with_program(unrunnable)},
      {"a directory", with_program(directory)},
      {"a missing path", with_program(scratch.path() / "absent")},
      {"a missing working directory", missing_folder},
      {"a bare name found nowhere", bare_unknown},
  };
  for (const auto& [situation, request] : cases) {
    SCOPED_TRACE(situation);
    auto started = launcher.start(request);
    EXPECT_FALSE(started.has_value());
    // A child created before the failure was found must already be reaped when start returns,
    // because the caller gets no handle to do it with.
    EXPECT_TRUE(has_no_children());
  }
}

}  // namespace
}  // namespace bramil::test
