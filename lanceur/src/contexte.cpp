/*
 * Fills a host::AppContext from the manifest's constants, the embedded files and the page's
 * background colour, and returns it by value. demarrer() runs this on a thread of its own and
 * waits for it to end, then claims the instance with the result and moves it into the application.
 */
#include "contexte.hpp"

#include <string>

#include "content/page_background.hpp"
#include "contenu_embarque.hpp"
#include "manifest/constants.hpp"

namespace bramil {

namespace {

// The icon group the Windows resources give the executable's main icon.
constexpr int icone_principale = 32512;

// Ce que la fenêtre demande quand la page du compagnon veut un appareil de
// l'utilisateur, dans la voix de la page de chargement.
host::PermissionWords mots_des_permissions() {
  const std::string bramil(manifest::product_name);
  return {
      .microphone = bramil + " aimerait utiliser ton micro",
      .camera = bramil + " aimerait utiliser ta caméra",
      .microphone_and_camera = bramil + " aimerait utiliser ton micro et ta caméra",
      .screen = bramil + " aimerait voir ton écran",
      .notifications = bramil + " aimerait t'envoyer des notifications",
      .location = bramil + " aimerait savoir où tu te trouves",
      .clipboard = bramil + " aimerait lire ton presse-papiers",
      .allow = "Autoriser",
      .deny = "Refuser",
  };
}

}  // namespace

host::AppContext assembler_contexte() {
  host::AppContext contexte;
  contexte.product_name = manifest::product_name;
  contexte.identifier = manifest::identifier;
  contexte.package.name = manifest::product_name;
  // Positional: the values follow Version's member order. The three numbers share one type, so
  // swapping two of them would still compile and give a wrong version.
  contexte.package.version = {manifest::version_major, manifest::version_minor,
                              manifest::version_patch, std::string(manifest::version_pre_release),
                              std::string(manifest::version_build)};
  contexte.package.description = manifest::description;
  contexte.package.package_name = manifest::package_name;
  contexte.content_security_policy = manifest::content_security_policy;
  contexte.content = contenu_embarque::table();
  // The icon source holds only a reference to contexte.content, so the table must be set before
  // this call. An icon that cannot be read leaves the field empty.
  contexte.default_window_icon =
      host::load_default_window_icon({contexte.content, "/bramil.png", icone_principale});
  contexte.icon_resource = icone_principale;
  // Positional as well, in RgbColour's order: red, green, blue.
  contexte.page_background =
      host::RgbColour{contenu_embarque::fond_de_page::rouge, contenu_embarque::fond_de_page::vert,
                      contenu_embarque::fond_de_page::bleu};
  contexte.permission_words = mots_des_permissions();
  return contexte;
}

}  // namespace bramil
