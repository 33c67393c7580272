// Trusted folders on POSIX, judged as OpenSSH's strict modes judge the
// folders above a user's keys.
#pragma once

#include <sys/types.h>

#include "os/folder_trust.hpp"

namespace bramil::os::posix {

// What a folder's status says of who may change it.
struct FolderStatus {
  uid_t owner;
  gid_t group;
  mode_t mode;
  // The folder has an access list naming other users or groups. Its group
  // bits are then the list's mask: the most any of them may do.
  bool names_others = false;
};

// The running user, and whether its primary group is its own alone.
struct TrustingUser {
  uid_t id;
  gid_t primary_group;
  // The group is named after the user and lists nobody else: the private
  // group of a user-private-group system, where a 002 umask is the norm.
  bool primary_group_is_private;
};

// Owned by root or the user, writable by no other, and by its group only
// when that group is the user's private one and no access list lets
// anyone else write.
bool is_trusted_status(const FolderStatus& status, const TrustingUser& user);

// The effective user of this process, read afresh from the user and group
// databases.
TrustingUser current_trusting_user();

class SystemFolderTrust final : public FolderTrust {
 public:
  bool is_trusted_folder(std::string_view path) override;
};

}  // namespace bramil::os::posix
