/*
 * Gathers constants and embedded content into one AppContext, which is returned by value. Only the
 * icon is loaded rather than copied, and it depends on the content table being in place.
 */
#include "contexte.hpp"

#include "content/page_background.hpp"
#include "contenu_embarque.hpp"
#include "manifest/constants.hpp"

namespace bramil {

namespace {

// The icon group the Windows resources give the executable's main icon.
constexpr int icone_principale = 32512;

}  // namespace

host::AppContext assembler_contexte() {
  host::AppContext contexte;
  contexte.product_name = manifest::product_name;
  contexte.identifier = manifest::identifier;
  contexte.package.name = manifest::product_name;
  // Version owns its strings, hence the explicit conversions for the last two parts.
  contexte.package.version = {manifest::version_major, manifest::version_minor,
                              manifest::version_patch, std::string(manifest::version_pre_release),
                              std::string(manifest::version_build)};
  contexte.package.description = manifest::description;
  contexte.package.package_name = manifest::package_name;
  contexte.content_security_policy = manifest::content_security_policy;
  contexte.content = contenu_embarque::table();
  // Must follow the assignment of content: the source holds a reference to that table, and an
  // empty one would offer no image at this path.
  contexte.default_window_icon =
      host::load_default_window_icon({contexte.content, "/bramil.png", icone_principale});
  contexte.icon_resource = icone_principale;
  contexte.page_background =
      host::RgbColour{contenu_embarque::fond_de_page::rouge, contenu_embarque::fond_de_page::vert,
                      contenu_embarque::fond_de_page::bleu};
  return contexte;
}

}  // namespace bramil
