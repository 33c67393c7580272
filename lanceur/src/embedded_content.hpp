// The loading page's files, compiled into the program by the build.
#pragma once

#include "host/content.hpp"

namespace bramil::generated {

host::ContentTable content_table();

}  // namespace bramil::generated
