#include "contexte.hpp"

#include "content/page_background.hpp"
#include "embedded_content.hpp"
#include "manifest/constants.hpp"

namespace bramil {

namespace {

// The icon group the Windows resources give the executable's main icon.
constexpr int icone_principale = 32512;

}  // namespace

host::AppContext assembler_contexte() {
  host::AppContext context;
  context.product_name = manifest::product_name;
  context.identifier = manifest::identifier;
  context.package.name = manifest::product_name;
  context.package.version = {manifest::version_major, manifest::version_minor,
                             manifest::version_patch, std::string(manifest::version_pre_release),
                             std::string(manifest::version_build)};
  context.package.description = manifest::description;
  context.package.package_name = manifest::package_name;
  context.content_security_policy = manifest::content_security_policy;
  context.content = generated::content_table();
  context.default_window_icon =
      host::load_default_window_icon({context.content, "/bramil.png", icone_principale});
  context.icon_resource = icone_principale;
  context.page_background =
      host::RgbColour{generated::page_background::red, generated::page_background::green,
                      generated::page_background::blue};
  return context;
}

}  // namespace bramil
