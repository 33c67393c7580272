#include "rapports.hpp"

#include <string_view>

namespace bramil {

namespace {

using host::HostFailure;

// " <what>", between `avant` and `apres`, where the failure names
// something; nothing otherwise.
std::string nomme(const std::string& sujet, std::string_view avant = "",
                  std::string_view apres = "") {
  // Without a subject even the leading space goes, so the sentence around it closes up with single
  // spaces.
  if (sujet.empty()) {
    return {};
  }
  // The space belongs to the name, which is why callers write no space before it. With
  // "principale" and the French quotes the result is " « principale »".
  std::string nom(" ");
  nom.append(avant).append(sujet).append(apres);
  return nom;
}

std::string phrase_de(const host::HostError& echec) {
  const std::string& sujet = echec.subject;
  switch (echec.kind) {
    // Every backend's.
    case HostFailure::instance_unresponsive:
      return "l'instance déjà ouverte ne répond pas";
    // The GTK backend's.
    case HostFailure::no_display:
      return "aucun écran n'a pu être ouvert";
    case HostFailure::instance_not_ending:
      return "l'instance déjà ouverte ne s'est pas arrêtée";
    case HostFailure::instance_not_registered:
      return "l'application n'a pas pu s'enregistrer";
    case HostFailure::window_size_invalid:
      return "la fenêtre" + nomme(sujet, "« ", " »") + " n'a pas une taille valide";
    case HostFailure::window_label_taken:
      return "une fenêtre" + nomme(sujet, "« ", " »") + " est déjà ouverte";
    // The Win32 backend's.
    case HostFailure::identity_not_set:
      return "l'identité de l'application n'a pas pu être posée";
    case HostFailure::main_thread_not_prepared:
      return "COM n'a pas pu être initialisé sur le fil principal";
    case HostFailure::window_classes_not_registered:
      return "les classes de fenêtre n'ont pas pu être enregistrées";
    case HostFailure::event_loop_not_prepared:
      return "la boucle d'événements n'a pas pu être préparée";
    case HostFailure::window_not_created:
      return "la fenêtre n'a pas pu être créée";
    case HostFailure::page_not_opened:
      return "la page de la fenêtre n'a pas pu être ouverte";
    case HostFailure::data_folder_unavailable:
      return "le dossier des données locales est introuvable";
    case HostFailure::data_folder_not_created:
      return "le dossier de données" + nomme(sujet) + " n'a pas pu être créé";
    case HostFailure::loader_not_loaded:
      return "le chargeur" + nomme(sujet) + " n'a pas pu être chargé";
    case HostFailure::loader_incomplete:
      return "le chargeur" + nomme(sujet) + " n'offre pas la création d'un environnement";
    case HostFailure::loader_not_starting_engine:
      return "le chargeur" + nomme(sujet) + " n'a pas pu démarrer le moteur WebView2";
    case HostFailure::engine_not_found:
      return "le moteur WebView2 est introuvable: ni" + nomme(sujet) +
             " dans le dossier du programme, ni runtime WebView2 installé";
    case HostFailure::engine_not_loaded:
      return "le moteur WebView2" + nomme(sujet, "(", ")") + " n'a pas pu être chargé";
    case HostFailure::engine_incomplete:
      return "le moteur WebView2 installé n'offre pas la création d'un environnement";
    case HostFailure::engine_not_started:
      return "le moteur WebView2 n'a pas pu démarrer";
    case HostFailure::loop_ended_while_engine_started:
      return "la boucle d'événements s'est arrêtée pendant le démarrage du moteur WebView2";
    case HostFailure::web_view_not_created:
      return "la vue web de la fenêtre n'a pas pu être créée";
    case HostFailure::web_view_background_not_set:
      return "la couleur de fond de la vue web n'a pas pu être posée";
    case HostFailure::web_view_unreachable:
      return "la vue web de la fenêtre est inaccessible";
    case HostFailure::web_view_settings_not_applied:
      return "les réglages de la vue web n'ont pas pu être appliqués";
    case HostFailure::page_menu_not_framed:
      return "le menu de la page n'a pas pu être encadré";
    case HostFailure::navigation_not_framed:
      return "la navigation de la vue web n'a pas pu être encadrée";
    case HostFailure::page_windows_not_framed:
      return "les fenêtres que la page ouvre n'ont pas pu être encadrées";
    case HostFailure::closing_not_framed:
      return "la fermeture de la fenêtre n'a pas pu être encadrée";
    case HostFailure::engine_failures_not_watched:
      return "les défaillances du moteur ne peuvent pas être suivies";
    case HostFailure::content_not_served:
      return "le contenu intégré ne peut pas être servi";
  }
  return "le lanceur a rencontré une défaillance inconnue";
}

}  // namespace

// A window that could not be created, with the code "5", gives "la fenêtre n'a pas pu être créée
// (5)"; an empty code leaves no empty parentheses behind.
std::string decrire_echec(const host::HostError& echec) {
  std::string description = phrase_de(echec);
  if (!echec.code.empty()) {
    description += " (" + echec.code + ")";
  }
  return description;
}

std::string rapport_demarrage_impossible(const host::HostError& echec) {
  return "Bramil n'a pas pu démarrer: " + decrire_echec(echec);
}

// Differs from the start-up report only in its opening, which tells the reader which stage failed;
// `preparer` returns it to the host instead of ending the process itself.
std::string rapport_preparation_echouee(const host::HostError& echec) {
  return "Bramil: l'étape de préparation a échoué: " + decrire_echec(echec);
}

// The 8MiB is fixed text, not read from the failure, so it has to agree with the stack size the
// caller asks for.
std::string rapport_fil_du_contexte_impossible(const os::ThreadError& echec) {
  return "unable to create thread with 8MiB stack: " + echec.description;
}

std::string rapport_fil_de_supervision_impossible(const os::ThreadError& echec) {
  return "Bramil: impossible de lancer le fil de supervision: " + echec.description;
}

}  // namespace bramil
