// The loading page's files, compiled into the program by the build.
#pragma once

#include "host/content.hpp"

namespace bramil::contenu_embarque {

host::ContentTable table();

}  // namespace bramil::contenu_embarque
