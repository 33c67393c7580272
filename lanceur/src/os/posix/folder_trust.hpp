// Trusted folders and files on POSIX, judged as OpenSSH's strict modes judge
// the folders above a user's keys.
#pragma once

#include <sys/types.h>

#include <optional>

#include "os/folder_trust.hpp"
#include "os/posix/accounts.hpp"

namespace bramil::os::posix {

// What a file's or folder's status says of who may change it.
struct FolderStatus {
  uid_t owner;
  gid_t group;
  mode_t mode;
  // An access list names other users or groups. Its group bits are then
  // the list's mask: the most any of them may do.
  bool names_others = false;
  // The file system it lies on.
  dev_t device = 0;
};

// Who owns the running program's own file, and where it lies.
struct ProgramOwner {
  uid_t owner;
  dev_t device;
};

// The running user, and whether its primary group is its own alone.
struct TrustingUser {
  uid_t id;
  gid_t primary_group;
  // The private group of a user-private-group system, where a 002 umask is
  // the norm (see is_private_group).
  bool primary_group_is_private;
  // Whoever could change what the program's owner owns could change the
  // program itself: on the program's own file system, that owner is as
  // trusted as root. In a user namespace that is how a system-wide install
  // shows, root's files owned by the overflow user.
  std::optional<ProgramOwner> program = std::nullopt;
};

// Owned by root, the user or the program's owner, writable by no other, and
// by its group only when that group is the user's private one and no
// access list lets anyone else write.
bool is_trusted_status(const FolderStatus& status, const TrustingUser& user);

// A folder on the way to a file keeps others from putting another entry in
// place of `entry`, the next step of the way: it is trusted itself, or it
// is sticky (as /tmp is), owned by a trusted owner, and so is the entry,
// which then only they may rename or remove.
bool keeps_entry(const FolderStatus& folder, const FolderStatus& entry, const TrustingUser& user);

// The account's primary group is its own alone: named after it, listing no
// other member under that number, and no other account's primary group.
// False when the databases cannot tell every account and group for sure.
bool is_private_group(const Account& account, AccountDatabase& accounts);

// The effective user of this process as the databases tell it, with the
// program's owner. Whether its group is private is read only when
// `ask_about_group` is true: listing every account may take a directory
// service's time.
TrustingUser trusting_user(AccountDatabase& accounts, bool ask_about_group);

class SystemFolderTrust final : public FolderTrust {
 public:
  // `accounts` outlives this.
  explicit SystemFolderTrust(AccountDatabase& accounts) : accounts_(accounts) {}

  bool is_trusted_folder(std::string_view path) override;
  bool is_trusted_file(std::string_view path) override;

 private:
  bool judge(const FolderStatus& status);
  bool judge_on_the_way(const FolderStatus& folder, const FolderStatus& entry);

  AccountDatabase& accounts_;
};

}  // namespace bramil::os::posix
