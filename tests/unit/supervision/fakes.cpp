/*
 * Plays the operating system and the window for the supervision tests, on a clock that moves only
 * when told to. A start copies the script for that attempt and shares a record with the process it
 * returns; probes and exit queries work out their answers from script, record and current instant,
 * so nothing runs in the background. Path questions are answered from the text and from sets of
 * names the test fills. Tests set the scripts first, run the code, then read what was recorded.
 */
#include "fakes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "supervision/disponibilite.hpp"
#include "supervision/interpretes.hpp"

namespace bramil::supervision::testing {

os::Clock::time_point FakeClock::now() { return time_point{} + elapsed_; }

// Returns without waiting. advance() moves time but leaves no entry, so sleeps() holds the pauses
// asked for and not the cost of probes.
void FakeClock::sleep_for(milliseconds duration) {
  sleeps_.push_back(duration);
  elapsed_ += duration;
}

// Stays outside the unnamed namespace so that it is the class SimulatedSystem names as its friend.
// It keeps a reference to the system, which must outlive it.
class SimulatedProcess final : public os::Process {
 public:
  SimulatedProcess(SimulatedSystem& system, std::size_t index)
      : system_(system), index_(index), record_(system.started_[index]) {}
  SimulatedProcess(const SimulatedProcess&) = delete;
  SimulatedProcess& operator=(const SimulatedProcess&) = delete;
  SimulatedProcess(SimulatedProcess&&) = delete;
  SimulatedProcess& operator=(SimulatedProcess&&) = delete;
  // The system shares the record, so a test can still read released after the process is gone.
  ~SimulatedProcess() override { record_->released = true; }

  os::ExitState query_exit() override {
    const auto now = system_.clock_.elapsed();
    record_->exit_queries.push_back(now);
    const auto& script = system_.started_scripts_[index_];
    // Tested before the end of the process, so even an ended child is unreadable until then. With
    // 2999ms, a query 2850ms after the start gets unknown and one at 3000ms gets the real state.
    if (now - record_->started_at < script.unreadable_until) {
      return os::ExitState::unknown;
    }
    return system_.has_ended(*record_, script) ? os::ExitState::ended : os::ExitState::running;
  }

  // has_ended takes a count above zero as the end of the process, which also closes the port it
  // opened.
  void terminate() override { ++record_->terminations; }

  [[nodiscard]] const ChildRecord& record() const { return *record_; }

 private:
  SimulatedSystem& system_;
  std::size_t index_;
  std::shared_ptr<ChildRecord> record_;
};

bool SimulatedSystem::has_ended(const ChildRecord& record, const ChildScript& script) const {
  // The end instant is included: with ends_after at 0ms the child has ended at the instant it
  // starts.
  return record.terminations > 0 ||
         (script.ends_after && clock_.elapsed() >= record.started_at + *script.ends_after);
}

bool SimulatedSystem::connects(const os::Endpoint& endpoint) {
  EXPECT_EQ(endpoint.address, adresse_service.address)
      << "probed another address than the service's";
  EXPECT_EQ(endpoint.port, adresse_service.port) << "probed another port than the service's";
  const auto call = probes_.size();
  const auto now = clock_.elapsed();
  probes_.push_back(now);
  // The answer belongs to the instant the probe begins: a port opening at 1000ms is missed by a
  // probe that runs from 900ms to 1200ms.
  bool ready = port_open_from && now >= *port_open_from;
  for (std::size_t index = 0; index < started_.size(); ++index) {
    const auto& script = started_scripts_[index];
    const auto& record = *started_[index];
    ready = ready || (script.opens_port_after && !has_ended(record, script) &&
                      now >= record.started_at + *script.opens_port_after);
  }
  // The answer is already fixed and the probe's time not yet charged, so a child terminated here
  // affects only later probes.
  if (during_probe) {
    during_probe(call);
  }
  clock_.advance(call < probe_durations.size() ? probe_durations[call] : probe_cost);
  return ready;
}

Expected<std::unique_ptr<os::Process>, os::StartError> SimulatedSystem::start(
    const os::StartRequest& request) {
  // Failed starts count here but not in started_: if the first script fails, the second attempt
  // uses children[1] and becomes started_[0].
  const auto attempt = attempts_.size();
  attempts_.push_back(request);
  if (during_start) {
    during_start(attempt);
  }
  if (attempt >= children.size()) {
    // ADD_FAILURE marks the test as failed but does not leave the function, so an error still has
    // to be returned.
    ADD_FAILURE() << "no script for start number " << attempt + 1 << " (" << request.program << ")";
    return Unexpected{os::StartError{"unscripted"}};
  }
  if (children[attempt].start_fails) {
    return Unexpected{os::StartError{"no such program"}};
  }
  // Both lists must grow together, and before the process is made, because its constructor looks
  // up the record by index.
  started_scripts_.push_back(children[attempt]);
  started_.push_back(std::make_shared<ChildRecord>(ChildRecord{request, clock_.elapsed()}));
  return std::unique_ptr<os::Process>(
      std::make_unique<SimulatedProcess>(*this, started_.size() - 1));
}

std::vector<std::string> SimulatedSystem::attempted_programs() const {
  std::vector<std::string> programs;
  for (const auto& request : attempts_) {
    programs.push_back(request.program);
  }
  return programs;
}

const ChildRecord& SimulatedSystem::record_of(const os::Process& process) {
  return dynamic_cast<const SimulatedProcess&>(process).record();
}

namespace {

// The Windows grammar: '\' and '/' separate, except in a verbatim "\\?\"
// path, which takes '\' alone; a drive, a share and their verbatim forms
// are roots.
constexpr std::string_view verbatim = R"(\\?\)";
constexpr std::string_view verbatim_share = R"(\\?\UNC\)";

bool separates(PathStyle style, char character, bool in_verbatim) {
  if (style == PathStyle::posix) {
    return character == '/';
  }
  return character == '\\' || (!in_verbatim && character == '/');
}

// The end of the component that starts at `from`, past one separator.
std::size_t past_component(std::string_view path, std::size_t from, bool in_verbatim) {
  while (from < path.size() && !separates(PathStyle::windows, path[from], in_verbatim)) {
    ++from;
  }
  return from < path.size() ? from + 1 : from;
}

// How much of the path no parent may cut into.
std::size_t root_length(PathStyle style, std::string_view path) {
  if (style == PathStyle::posix) {
    return path.starts_with('/') ? 1 : 0;
  }
  // Goes before the plain verbatim test, whose prefix it shares. For \\?\UNC\server\share\dir the
  // root is 21 characters, up to and including the separator after share.
  if (path.size() >= verbatim_share.size() &&
      std::equal(verbatim_share.begin(), verbatim_share.end(), path.begin(), [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) ==
               std::toupper(static_cast<unsigned char>(b));
      })) {
    return past_component(path, past_component(path, verbatim_share.size(), true), true);
  }
  if (path.starts_with(verbatim)) {
    return past_component(path, verbatim.size(), true);
  }
  // Goes after the verbatim forms, which also begin with two separators.
  if (path.size() >= 2 && separates(style, path[0], false) && separates(style, path[1], false)) {
    return past_component(path, past_component(path, 2, false), false);
  }
  // C:\x has a root of 3 characters, C:x one of 2.
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    return path.size() >= 3 && separates(style, path[2], false) ? 3 : 2;
  }
  return !path.empty() && separates(style, path[0], false) ? 1 : 0;
}

}  // namespace

std::optional<std::string> FakePaths::executable_path() {
  ++executable_queries_;
  return executable;
}

std::optional<std::string> FakePaths::parent(std::string_view path) {
  const bool in_verbatim = style_ == PathStyle::windows && path.starts_with(verbatim);
  const auto root = root_length(style_, path);
  auto end = path.size();
  const auto skip = [&](bool separators) {
    while (end > root && separates(style_, path[end - 1], in_verbatim) == separators) {
      --end;
    }
  };
  skip(true);
  if (end <= root) {
    return std::nullopt;
  }
  skip(false);
  skip(true);
  // A single relative name such as python has no root and nothing left in front of it.
  if (end == 0) {
    return std::nullopt;
  }
  return std::string(path.substr(0, end));
}

std::string FakePaths::join(std::string_view directory, std::string_view name) {
  auto joined = std::string(directory);
  if (!joined.empty() && !separates(style_, joined.back(), false)) {
    joined += style_ == PathStyle::windows ? '\\' : '/';
  }
  joined += name;
  return joined;
}

bool FakePaths::is_regular_file(std::string_view path) {
  tested_.emplace_back(path);
  return regular_files.contains(path) && !directories.contains(path);
}

bool FakePaths::is_trusted_folder(std::string_view path) { return !untrusted.contains(path); }

bool FakePaths::is_trusted_file(std::string_view path) { return !untrusted.contains(path); }

bool RecordingWindow::naviguer(std::string_view url) {
  // Recorded before the answer, so refused requests are listed too.
  requests_.push_back({WindowRequest::Kind::navigate, std::string(url), clock_.elapsed()});
  return accepts;
}

bool RecordingWindow::evaluer(std::string_view script) {
  requests_.push_back({WindowRequest::Kind::evaluate, std::string(script), clock_.elapsed()});
  return accepts;
}

// The system is passed as both probe and launcher, the paths as both path grammar and folder
// trust.
Rig::Rig(PathStyle style, const SchemaInterpretes& scheme)
    : paths(style), facilities{system, system, paths, paths, clock, scheme} {}

const SchemaInterpretes& Rig::default_scheme() { return interpretes_windows(); }

void install_beside_the_program(Rig& rig) {
  rig.paths.executable = R"(D:\Bramil\bramil.exe)";
  rig.paths.regular_files = {R"(D:\Bramil\app\server.py)"};
}

std::vector<milliseconds> evenly(milliseconds first, milliseconds step, std::size_t count) {
  std::vector<milliseconds> instants;
  for (std::size_t index = 0; index < count; ++index) {
    instants.push_back(first + step * static_cast<long>(index));
  }
  return instants;
}

}  // namespace bramil::supervision::testing
