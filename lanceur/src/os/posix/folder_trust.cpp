/*
 * Decides whether anyone other than root, the user or the program's owner could change a file or
 * folder. A folder is judged by its own status alone. A file is first resolved to its real path,
 * then it and its folder are judged, and then the walk climbs parent by parent, where each folder
 * must keep the entry below it from being swapped. Each judgement builds a new TrustingUser and
 * has the account databases listed only when a group may write. A path whose status cannot be read
 * is not trusted.
 */
#include "os/posix/folder_trust.hpp"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "os/posix/paths.hpp"

namespace bramil::os::posix {

namespace {

// stat, not lstat: what counts is what a link leads to, which is where the
// files are read from.
std::optional<FolderStatus> status_of(const std::string& path, mode_t kind) {
  struct stat status {};
  // The kind must match too, so a pipe or device standing where a regular file is expected yields
  // nothing.
  if (::stat(path.c_str(), &status) != 0 || (status.st_mode & S_IFMT) != kind) {
    return std::nullopt;
  }
  // Only an access list beyond the mode is stored; getxattr follows links
  // as stat does.
  const bool names_others = ::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) > 0;
  // The size query above returns -1 where no list is stored or the file system has none, which
  // leaves names_others false.
  return FolderStatus{status.st_uid, status.st_gid, status.st_mode, names_others, status.st_dev};
}

// The program's owner counts only on the program's device: if uid 65534 owns the program on device
// 5, its files there pass, but those on device 7 do not.
bool is_trusted_owner(const FolderStatus& status, const TrustingUser& user) {
  return status.owner == 0 || status.owner == user.id ||
         (user.program && status.owner == user.program->owner &&
          status.device == user.program->device);
}

std::optional<ProgramOwner> program_owner() {
  // Worked out once for the process, a failure included: after one, the program's owner adds no
  // trust for the rest of the run.
  static const std::optional<ProgramOwner> owner = []() -> std::optional<ProgramOwner> {
    struct stat status {};
    const auto program = read_executable_path();
    if (!program || ::stat(program->c_str(), &status) != 0) {
      return std::nullopt;
    }
    return ProgramOwner{status.st_uid, status.st_dev};
  }();
  return owner;
}

std::optional<std::string> real_path(std::string_view path) {
  // Given a null buffer, realpath allocates the result with malloc, hence the release through
  // free.
  const std::unique_ptr<char, decltype(&std::free)> resolved(
      ::realpath(std::string(path).c_str(), nullptr), &std::free);
  if (!resolved) {
    return std::nullopt;
  }
  return std::string(resolved.get());
}

// The running program's own folder and those above it, from its real path.
bool holds_the_program(const std::string& folder) {
  static const std::optional<std::string> program = read_executable_path();
  // The prefix must end at a whole name: for /opt/app/bin/run, /opt/app matches and /opt/ap does
  // not. The root ends with a slash and so holds every absolute path.
  return program && program->starts_with(folder) &&
         (folder.ends_with('/') || program->size() == folder.size() ||
          (*program)[folder.size()] == '/');
}

}  // namespace

bool is_trusted_status(const FolderStatus& status, const TrustingUser& user) {
  if (!is_trusted_owner(status, user)) {
    return false;
  }
  if ((status.mode & S_IWOTH) != 0) {
    return false;
  }
  // Mode 0775 passes only for the private group without an access list, while 0755 passes whatever
  // the group is. With a list, the group bit no longer speaks of the owning group alone.
  if ((status.mode & S_IWGRP) != 0) {
    return !status.names_others && status.group == user.primary_group &&
           user.primary_group_is_private;
  }
  return true;
}

bool keeps_entry(const FolderStatus& folder, const FolderStatus& entry, const TrustingUser& user) {
  if (is_trusted_status(folder, user)) {
    return true;
  }
  // With /tmp at mode 1777 owned by root, an entry of the user's passes and another account's does
  // not, since that account could rename its own entry away.
  return (folder.mode & S_ISVTX) != 0 && is_trusted_owner(folder, user) &&
         is_trusted_owner(entry, user);
}

bool is_private_group(const Account& account, AccountDatabase& accounts) {
  const auto primary = accounts.group(account.group);
  // This single look-up comes first, so the costly listings below run only for a group named after
  // the account.
  if (!primary || primary->name != account.name) {
    return false;
  }
  const auto groups = accounts.every_group();
  const auto everyone = accounts.every_account();
  if (!groups || !everyone) {
    return false;
  }
  // Another entry may give the same number under another name.
  const bool lists_another = std::ranges::any_of(*groups, [&account](const Group& entry) {
    return entry.id == account.group &&
           std::ranges::any_of(
               entry.members, [&account](const std::string& name) { return name != account.name; });
  });
  // Compared by number, so a second name for the same uid does not count as another account.
  const bool primary_of_another = std::ranges::any_of(*everyone, [&account](const Account& other) {
    return other.group == account.group && other.id != account.id;
  });
  return !lists_another && !primary_of_another;
}

TrustingUser trusting_user(AccountDatabase& accounts, bool ask_about_group) {
  const uid_t id = ::geteuid();
  TrustingUser user{id, ::getegid(), false, program_owner()};
  // Without an entry there is no private group to know of: group write is
  // then trusted nowhere.
  if (const auto account = accounts.account(id)) {
    // The process may be running under another group, so the database's primary group replaces the
    // effective one.
    user.primary_group = account->group;
    user.primary_group_is_private = ask_about_group && is_private_group(*account, accounts);
  }
  return user;
}

bool SystemFolderTrust::judge(const FolderStatus& status) {
  // The user's group matters only for a status that lets a group write.
  const bool group_writable = (status.mode & S_IWGRP) != 0;
  return is_trusted_status(status, trusting_user(accounts_, group_writable));
}

bool SystemFolderTrust::judge_on_the_way(const FolderStatus& folder, const FolderStatus& entry) {
  // Only the folder's group bit matters here: of the entry, keeps_entry looks at the owner alone.
  const bool group_writable = (folder.mode & S_IWGRP) != 0;
  return keeps_entry(folder, entry, trusting_user(accounts_, group_writable));
}

bool SystemFolderTrust::is_trusted_folder(std::string_view path) {
  const auto status = status_of(std::string(path), S_IFDIR);
  return status && judge(*status);
}

bool SystemFolderTrust::is_trusted_file(std::string_view path) {
  const auto file = real_path(path);
  if (!file) {
    return false;
  }
  const auto status = status_of(*file, S_IFREG);
  auto folder = lexical_parent(*file);
  // The file's own folder must be trusted outright; being sticky is not enough. A file directly in
  // /tmp is refused, while one in the user's own 0700 folder under /tmp can pass.
  if (!status || !judge(*status) || !folder || !is_trusted_folder(*folder)) {
    return false;
  }
  auto entry = status_of(*folder, S_IFDIR);
  // Climbing stops at a folder that holds the program: whoever could swap entries from there up
  // could replace the program as well.
  while (entry && !holds_the_program(*folder)) {
    const auto above = lexical_parent(*folder);
    if (!above) {
      // The top was reached without meeting the program's path, as happens when that path could
      // not be read; every step passed.
      return true;
    }
    const auto above_status = status_of(*above, S_IFDIR);
    if (!above_status || !judge_on_the_way(*above_status, *entry)) {
      return false;
    }
    folder = above;
    entry = above_status;
  }
  // Empty only when the status of the file's own folder could not be read again before the loop;
  // later ones are checked as they are read.
  return entry.has_value();
}

}  // namespace bramil::os::posix
