// Stand-ins for the OS and the window, driven by a clock the test owns: every
// probe, exit query and start is recorded at the instant it happens.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "supervision/emplacement.hpp"
#include "supervision/moyens.hpp"

namespace bramil::supervision::testing {

using std::chrono::milliseconds;
using namespace std::chrono_literals;

// Instants are measured from the moment the fake clock was made.
class FakeClock final : public os::Clock {
 public:
  time_point now() override;
  void sleep_for(milliseconds duration) override;

  void advance(milliseconds duration) { elapsed_ += duration; }
  [[nodiscard]] milliseconds elapsed() const { return elapsed_; }
  [[nodiscard]] const std::vector<milliseconds>& sleeps() const { return sleeps_; }

 private:
  milliseconds elapsed_{0};
  std::vector<milliseconds> sleeps_;
};

// How one started interpreter behaves; times count from its start.
struct ChildScript {
  bool start_fails = false;
  std::optional<milliseconds> ends_after;
  std::optional<milliseconds> opens_port_after;
  // Exit queries before this instant cannot be answered.
  milliseconds unreadable_until{0};
};

struct ChildRecord {
  os::StartRequest request;
  milliseconds started_at{0};
  std::vector<milliseconds> exit_queries;
  int terminations = 0;
  bool released = false;
};

// The machine around the launcher: the backend port and the interpreters.
// The n-th start gets the n-th script.
class SimulatedSystem final : public os::Probe, public os::ProcessLauncher {
 public:
  explicit SimulatedSystem(FakeClock& clock) : clock_(clock) {}

  bool connects(const os::Endpoint& endpoint) override;
  Expected<std::unique_ptr<os::Process>, os::StartError> start(
      const os::StartRequest& request) override;

  // A service outside the launcher that answers from this instant on.
  std::optional<milliseconds> port_open_from;
  std::vector<ChildScript> children;
  // How long each probe takes, in call order; later ones take probe_cost.
  std::vector<milliseconds> probe_durations;
  milliseconds probe_cost{0};
  // Run inside a probe (given its index, once its answer is settled) and
  // inside a start (given the start's index, before it returns).
  std::function<void(std::size_t)> during_probe;
  std::function<void(std::size_t)> during_start;

  [[nodiscard]] const std::vector<milliseconds>& probes() const { return probes_; }
  [[nodiscard]] const std::vector<std::shared_ptr<ChildRecord>>& started() const {
    return started_;
  }
  [[nodiscard]] std::vector<std::string> attempted_programs() const;
  [[nodiscard]] const std::vector<os::StartRequest>& attempts() const { return attempts_; }
  // The record behind a process this system started.
  static const ChildRecord& record_of(const os::Process& process);

 private:
  friend class SimulatedProcess;
  [[nodiscard]] bool has_ended(const ChildRecord& record, const ChildScript& script) const;

  FakeClock& clock_;
  std::vector<milliseconds> probes_;
  std::vector<os::StartRequest> attempts_;
  std::vector<std::shared_ptr<ChildRecord>> started_;
  std::vector<ChildScript> started_scripts_;
};

enum class PathStyle { windows, posix };

// Lexical paths of one style over a set of existing files, every folder and
// file trusted unless listed as untrusted.
class FakePaths final : public os::Paths, public os::FolderTrust {
 public:
  explicit FakePaths(PathStyle style) : style_(style) {}

  std::optional<std::string> executable_path() override;
  std::optional<std::string> parent(std::string_view path) override;
  std::string join(std::string_view directory, std::string_view name) override;
  bool is_regular_file(std::string_view path) override;
  std::optional<std::string> user_cache_directory() override { return user_cache; }
  bool is_trusted_folder(std::string_view path) override;
  bool is_trusted_file(std::string_view path) override;

  std::optional<std::string> executable;
  std::set<std::string, std::less<>> regular_files;
  // Directories answer false to the regular-file test, whatever their name.
  std::set<std::string, std::less<>> directories;
  std::set<std::string, std::less<>> untrusted;
  std::optional<std::string> user_cache;

  [[nodiscard]] const std::vector<std::string>& tested() const { return tested_; }
  [[nodiscard]] int executable_queries() const { return executable_queries_; }

 private:
  PathStyle style_;
  std::vector<std::string> tested_;
  int executable_queries_ = 0;
};

struct WindowRequest {
  enum class Kind { navigate, evaluate };
  Kind kind;
  std::string text;
  milliseconds at;
  friend bool operator==(const WindowRequest&, const WindowRequest&) = default;
};

class RecordingWindow final : public DemandesFenetre {
 public:
  explicit RecordingWindow(FakeClock& clock) : clock_(clock) {}

  bool naviguer(std::string_view url) override;
  bool evaluer(std::string_view script) override;

  // What the event loop answers to every request.
  bool accepts = true;
  [[nodiscard]] const std::vector<WindowRequest>& requests() const { return requests_; }

 private:
  FakeClock& clock_;
  std::vector<WindowRequest> requests_;
};

// The whole scene for one test.
struct Rig {
  explicit Rig(PathStyle style = PathStyle::windows,
               const SchemaInterpretes& scheme = default_scheme());

  static const SchemaInterpretes& default_scheme();

  FakeClock clock;
  SimulatedSystem system{clock};
  FakePaths paths;
  RecordingWindow window{clock};
  EmplacementService slot;
  Moyens facilities;
};

// The installed layout most cases start from: D:\Bramil\bramil.exe, with
// app\server.py beside it.
void install_beside_the_program(Rig& rig);

// Table rows print as their names in test output.
template <class Case>
requires requires(const Case& row) { std::string_view(row.name); }
void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

// `count` instants from `first`, `step` apart.
std::vector<milliseconds> evenly(milliseconds first, milliseconds step, std::size_t count);

}  // namespace bramil::supervision::testing
