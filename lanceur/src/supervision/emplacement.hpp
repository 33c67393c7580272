// The backend slot: the only state the main thread and the supervisor share.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "os/process.hpp"

namespace bramil::supervision {

// What the exit handler must end: the stored service process and the
// candidate still inside its acceptance window. Either may be missing.
struct ProcessusAFinir {
  std::shared_ptr<os::Process> stocke;
  std::shared_ptr<os::Process> a_l_essai;
};

// The lock is held only while a pointer is swapped: no process is started,
// polled or terminated under it. Processes are shared so that the exit
// handler can terminate a candidate the supervisor is still polling.
// How long the exit handler waits at most for a process being created to be
// registered, so that it is terminated before the launcher ends.
inline constexpr std::chrono::milliseconds attente_creation{50};

class EmplacementService;

// A process creation the exit handler knows of, from its announcement until
// its process is registered or the owner goes: the exit handler waits for
// it, so that whatever it creates is ended before the launcher ends. Empty
// when the slot was already closed, and then nothing may be created.
class [[nodiscard]] CreationAnnoncee {
 public:
  CreationAnnoncee(const CreationAnnoncee&) = delete;
  CreationAnnoncee& operator=(const CreationAnnoncee&) = delete;
  CreationAnnoncee(CreationAnnoncee&& autre) noexcept
      : emplacement_(std::exchange(autre.emplacement_, nullptr)) {}
  CreationAnnoncee& operator=(CreationAnnoncee&&) = delete;
  // The creation is over (failed, or its process terminated by the caller).
  ~CreationAnnoncee();

  explicit operator bool() const { return emplacement_ != nullptr; }

  // Makes the freshly created candidate reachable by the exit handler, and
  // ends the creation. False when the slot closed meanwhile: the candidate
  // is not registered, and the caller must terminate it while it still
  // owns this creation.
  [[nodiscard]] bool commencer_essai(std::shared_ptr<os::Process> candidat);

 private:
  friend class EmplacementService;
  explicit CreationAnnoncee(EmplacementService* emplacement) : emplacement_(emplacement) {}
  EmplacementService* emplacement_;
};

class EmplacementService {
 public:
  // Supervisor, right before it creates a process.
  CreationAnnoncee annoncer_creation();

  // Supervisor: forgets a rejected candidate. The process is not terminated.
  void finir_essai();

  // Supervisor: the single store of the launch outcome (the candidate under
  // trial once accepted, or nothing); the trial ends with it. A previous
  // content is released, never terminated. A closed slot keeps nothing: its
  // candidate was handed to the exit handler when the slot closed.
  void stocker(std::shared_ptr<os::Process> issue);

  // Exit handler: closes the slot for good and moves out everything it
  // holds; a creation in flight is waited for, up to `attente`, so that its
  // process is registered or already terminated by the supervisor.
  [[nodiscard]] ProcessusAFinir fermer(std::chrono::milliseconds attente = attente_creation);

 private:
  friend class CreationAnnoncee;
  void finir_creation();
  [[nodiscard]] bool commencer_essai(std::shared_ptr<os::Process> candidat);

  std::mutex verrou_;
  std::condition_variable creation_finie_;
  bool ferme_ = false;
  bool creation_en_cours_ = false;
  std::shared_ptr<os::Process> contenu_;
  std::shared_ptr<os::Process> a_l_essai_;
};

// The exit handler's work: closes the slot, then terminates what it held,
// outside the lock and without waiting. Handles close as the last owner
// lets go.
void terminer_processus_lances(EmplacementService& emplacement,
                               std::chrono::milliseconds attente = attente_creation);

}  // namespace bramil::supervision
