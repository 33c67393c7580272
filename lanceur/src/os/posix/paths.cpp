#include "os/posix/paths.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <vector>

namespace bramil::os::posix {

std::optional<std::string> read_executable_path() {
  // readlink gives no hint of the length it needs and truncates silently, so
  // the buffer grows until the answer leaves room to spare.
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) {
      return std::nullopt;
    }
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::string> lexical_parent(std::string_view path) {
  const auto last_kept = path.find_last_not_of('/');
  if (last_kept == std::string_view::npos) {
    return std::nullopt;  // empty, or the root
  }
  const auto name_start = path.substr(0, last_kept + 1).rfind('/');
  if (name_start == std::string_view::npos) {
    return std::nullopt;  // a lone name: nothing above it in the text
  }
  const auto above = path.substr(0, name_start);
  const auto above_end = above.find_last_not_of('/');
  if (above_end == std::string_view::npos) {
    return std::string("/");
  }
  return std::string(above.substr(0, above_end + 1));
}

std::string join_path(std::string_view directory, std::string_view name) {
  std::string joined(directory);
  if (!joined.empty() && joined.back() != '/') {
    joined += '/';
  }
  joined += name;
  return joined;
}

std::optional<std::string> SystemPaths::executable_path() { return read_executable_path(); }

std::optional<std::string> SystemPaths::parent(std::string_view path) {
  return lexical_parent(path);
}

std::string SystemPaths::join(std::string_view directory, std::string_view name) {
  return join_path(directory, name);
}

std::optional<std::string> SystemPaths::user_cache_directory() {
  // Only absolute values count: a relative one would depend on where the
  // launcher was started.
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/') {
    return std::string(cache);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return join_path(home, ".cache");
  }
  return std::nullopt;
}

bool SystemPaths::is_regular_file(std::string_view path) {
  struct stat status {};
  return ::stat(std::string(path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace bramil::os::posix
