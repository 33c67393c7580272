#include "supervision/emplacement.hpp"

#include <utility>

namespace bramil::supervision {

// Every member swaps under the lock and lets the displaced pointers go after
// it: the last owner of a process closes its handles, which must not happen
// while the other thread waits for the lock.

CreationAnnoncee::~CreationAnnoncee() {
  if (emplacement_ != nullptr) {
    emplacement_->finir_creation();
  }
}

bool CreationAnnoncee::commencer_essai(std::shared_ptr<os::Process> candidat) {
  if (emplacement_ == nullptr || !emplacement_->commencer_essai(std::move(candidat))) {
    return false;
  }
  emplacement_ = nullptr;
  return true;
}

CreationAnnoncee EmplacementService::annoncer_creation() {
  std::scoped_lock garde(verrou_);
  if (ferme_) {
    return CreationAnnoncee(nullptr);
  }
  creation_en_cours_ = true;
  return CreationAnnoncee(this);
}

void EmplacementService::finir_creation() {
  {
    std::scoped_lock garde(verrou_);
    creation_en_cours_ = false;
  }
  creation_finie_.notify_all();
}

bool EmplacementService::commencer_essai(std::shared_ptr<os::Process> candidat) {
  {
    std::scoped_lock garde(verrou_);
    if (ferme_) {
      // The creation stays in flight until the caller has terminated it.
      return false;
    }
    a_l_essai_.swap(candidat);
    creation_en_cours_ = false;
  }
  creation_finie_.notify_all();
  return true;
}

void EmplacementService::finir_essai() {
  std::shared_ptr<os::Process> rejete;
  std::scoped_lock garde(verrou_);
  a_l_essai_.swap(rejete);
}

void EmplacementService::stocker(std::shared_ptr<os::Process> issue) {
  std::shared_ptr<os::Process> essai;
  std::scoped_lock garde(verrou_);
  a_l_essai_.swap(essai);
  if (!ferme_) {
    contenu_.swap(issue);
  }
}

ProcessusAFinir EmplacementService::fermer(std::chrono::milliseconds attente) {
  std::unique_lock garde(verrou_);
  ferme_ = true;
  // The wait lets go of the lock, so the supervisor can finish the creation.
  creation_finie_.wait_for(garde, attente, [this] { return !creation_en_cours_; });
  return {std::exchange(contenu_, nullptr), std::exchange(a_l_essai_, nullptr)};
}

void terminer_processus_lances(EmplacementService& emplacement, std::chrono::milliseconds attente) {
  auto processus = emplacement.fermer(attente);
  // An already ended process makes the termination fail; that changes
  // nothing, so no outcome is read.
  if (processus.stocke) {
    processus.stocke->terminate();
  }
  if (processus.a_l_essai) {
    processus.a_l_essai->terminate();
  }
}

}  // namespace bramil::supervision
