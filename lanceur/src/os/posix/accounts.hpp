// The system's account databases (users and groups), behind an interface so
// that the rules reading them can be shown every layout a machine may have.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bramil::os::posix {

struct Account {
  std::string name;
  uid_t id;
  // The primary group, which the group database's member lists leave out.
  gid_t group;
};

struct Group {
  std::string name;
  gid_t id;
  std::vector<std::string> members;
};

class AccountDatabase {
 public:
  virtual ~AccountDatabase() = default;
  virtual std::optional<Account> account(uid_t id) = 0;
  virtual std::optional<Group> group(gid_t id) = 0;
  // Every entry, or nothing when the databases cannot be listed for sure.
  virtual std::optional<std::vector<Account>> every_account() = 0;
  virtual std::optional<std::vector<Group>> every_group() = 0;
};

// Whether the name service configuration (as /etc/nsswitch.conf writes it)
// has `database` read only from sources that list every entry: the local
// files and systemd's own records. A directory service may list a part of
// its entries, or none, while it still answers for each one asked.
bool lists_in_full(std::string_view configuration, std::string_view database);

// The databases through the C library's name service. Listing takes the
// library's one enumeration of each database: only one thread may list.
class SystemAccountDatabase final : public AccountDatabase {
 public:
  std::optional<Account> account(uid_t id) override;
  std::optional<Group> group(gid_t id) override;
  std::optional<std::vector<Account>> every_account() override;
  std::optional<std::vector<Group>> every_group() override;
};

}  // namespace bramil::os::posix
