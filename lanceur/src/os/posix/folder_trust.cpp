#include "os/posix/folder_trust.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace bramil::os::posix {

namespace {

// The *_r lookups say ERANGE when the buffer is too small for the entry.
template <class Entry, class Key, class Lookup>
bool look_up(Key key, Lookup lookup, Entry& entry, std::vector<char>& buffer) {
  buffer.resize(1024);
  for (;;) {
    Entry* found = nullptr;
    const int error = lookup(key, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < std::size_t{1} << 20) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    return error == 0 && found != nullptr;
  }
}

bool lists_nobody_but(const group& entry, const char* user_name) {
  for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member) {
    if (std::strcmp(*member, user_name) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool is_trusted_status(const FolderStatus& status, const TrustingUser& user) {
  if (status.owner != 0 && status.owner != user.id) {
    return false;
  }
  if ((status.mode & S_IWOTH) != 0) {
    return false;
  }
  if ((status.mode & S_IWGRP) != 0) {
    return !status.names_others && status.group == user.primary_group &&
           user.primary_group_is_private;
  }
  return true;
}

TrustingUser current_trusting_user() {
  const uid_t id = ::geteuid();
  passwd account{};
  std::vector<char> account_buffer;
  if (!look_up(id, ::getpwuid_r, account, account_buffer)) {
    // Without an entry there is no private group to know of: group write
    // is then trusted nowhere.
    return {id, ::getegid(), false};
  }
  group primary{};
  std::vector<char> group_buffer;
  const bool is_private = look_up(account.pw_gid, ::getgrgid_r, primary, group_buffer) &&
                          std::strcmp(primary.gr_name, account.pw_name) == 0 &&
                          lists_nobody_but(primary, account.pw_name);
  return {id, account.pw_gid, is_private};
}

bool SystemFolderTrust::is_trusted_folder(std::string_view path) {
  // stat, not lstat: what counts is the folder a link leads to, which is
  // where the files are read from.
  const std::string folder(path);
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return false;
  }
  // Only an access list beyond the mode is stored; getxattr follows links
  // as stat does.
  const bool names_others = ::getxattr(folder.c_str(), "system.posix_acl_access", nullptr, 0) > 0;
  return is_trusted_status({status.st_uid, status.st_gid, status.st_mode, names_others},
                           current_trusting_user());
}

}  // namespace bramil::os::posix
