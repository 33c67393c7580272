// Which folders the backend location trusts, judged on real folders.
#include "os/posix/folder_trust.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "support.hpp"

namespace bramil::test {
namespace {

namespace fs = std::filesystem;
using os::posix::FolderStatus;
using os::posix::TrustingUser;

// Judges made-up statuses without touching the disk, so any owner and mode can be tried whatever
// account runs the test.
TEST(PosixFolderTrust, a_folder_is_trusted_only_when_nobody_else_can_change_it) {
  constexpr uid_t user = 1000;
  constexpr gid_t own_group = 1000;
  // The last field says whether the group is the user's private one; 0775 on the same folder is
  // trusted with true and refused with false.
  const TrustingUser with_private_group{user, own_group, true};
  const TrustingUser with_shared_group{user, own_group, false};
  struct Case {
    const char* name;
    FolderStatus status;
    const TrustingUser* who;
    bool trusted;
  };
  // Each status is owner, group, mode and, in the last two rows, an access-list flag. With a list,
  // the mode's group bits act as its mask, so 0775 is refused even for the private group, whereas
  // 0755 lets no one but the owner write.
  const Case cases[] = {
      {"the user's own", {user, own_group, 0755}, &with_private_group, true},
      {"root's", {0, 0, 0755}, &with_private_group, true},
      {"another account's", {1001, own_group, 0755}, &with_private_group, false},
      {"writable by all", {user, own_group, 0757}, &with_private_group, false},
      {"sticky and writable by all, as /tmp", {0, 0, 01777}, &with_private_group, false},
      {"group-writable, the user's private group",
       {user, own_group, 0775},
       &with_private_group,
       true},
      {"group-writable, set-group-id, the private group",
       {user, own_group, 02775},
       &with_private_group,
       true},
      {"group-writable, a primary group shared with others",
       {user, own_group, 0775},
       &with_shared_group,
       false},
      {"group-writable, another group", {user, 100, 0775}, &with_private_group, false},
      {"root's, group-writable by the user's private group",
       {0, own_group, 0775},
       &with_private_group,
       true},
      {"an access list letting others write",
       {user, own_group, 0775, true},
       &with_private_group,
       false},
      {"an access list letting others read only",
       {user, own_group, 0755, true},
       &with_private_group,
       true},
  };
  for (const auto& [name, status, who, trusted] : cases) {
    EXPECT_EQ(os::posix::is_trusted_status(status, *who), trusted) << name;
  }
}

class OnDisk : public ::testing::Test {
 protected:
  fs::path folder(const char* name, mode_t mode, std::optional<uid_t> owner = std::nullopt,
                  std::optional<gid_t> group = std::nullopt) {
    const auto path = scratch_.path() / name;
    fs::create_directory(path);
    // chmod, not the mode of mkdir: the umask would take bits away.
    EXPECT_EQ(::chmod(path.c_str(), mode), 0) << name;
    if (owner || group) {
      // chown leaves an id of -1 unchanged, so owner and group can be given separately.
      EXPECT_EQ(::chown(path.c_str(), owner.value_or(-1), group.value_or(-1)), 0) << name;
    }
    return path;
  }

  bool trusted(const fs::path& path) { return trust_.is_trusted_folder(path.string()); }

  ScratchDirectory scratch_;
  os::posix::SystemFolderTrust trust_;
};

TEST_F(OnDisk, folders_others_can_write_to_are_untrusted_and_links_are_judged_by_their_target) {
  const auto own = folder("own", 0755);
  const auto open_to_all = folder("open-to-all", 0777);
  const auto sticky = folder("sticky", 01777);
  // On Linux a link's own mode reads 0777, so trusting to-own shows that the target is what
  // counts.
  fs::create_directory_symlink(own, scratch_.path() / "to-own");
  fs::create_directory_symlink(sticky, scratch_.path() / "to-sticky");
  write_file(scratch_.path() / "file", "");

  EXPECT_TRUE(trusted(own));
  EXPECT_TRUE(trusted(scratch_.path() / "to-own"));
  EXPECT_FALSE(trusted(open_to_all));
  // The sticky bit keeps others from removing files they do not own, but not from adding new ones.
  EXPECT_FALSE(trusted(sticky));
  EXPECT_FALSE(trusted(scratch_.path() / "to-sticky"));
  EXPECT_FALSE(trusted(scratch_.path() / "file"));
  EXPECT_FALSE(trusted(scratch_.path() / "absent"));
  EXPECT_FALSE(trusted("/tmp")) << "the shared temporary folder";
}

// Giving a folder away, or to a group the user is not in, takes root: the
// test suites run as root.
TEST_F(OnDisk, folders_of_another_owner_or_writable_by_another_group_are_untrusted) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to give folders away";
  }
  constexpr uid_t nobody = 65534;
  constexpr gid_t nogroup = 65534;
  // 0755 gives no write to group or others, so the owner alone decides this case.
  EXPECT_FALSE(trusted(folder("nobody's", 0755, nobody)));
  EXPECT_FALSE(trusted(folder("group-writable-by-nogroup", 0775, std::nullopt, nogroup)));
  // The foreign group matters only with the write bit: the same group passes with 0755 and fails
  // with 0775.
  EXPECT_TRUE(trusted(folder("nogroup-without-write", 0755, std::nullopt, nogroup)));
  // Debian's group root lists nobody: it is root's private group, as a
  // user's own group is on a system of user private groups (umask 002).
  EXPECT_TRUE(trusted(folder("group-writable-by-root's-group", 0775, std::nullopt, 0)));
}

// An access list as setfacl -m u:nobody:rwx writes it, in the kernel's own
// format: the mode's group bits become its mask.
TEST_F(OnDisk, a_folder_whose_access_list_lets_another_user_write_is_untrusted) {
  // 0755 would be trusted by itself, so the refusal at the end can only come from what the list
  // adds.
  const auto shared = folder("acl", 0755);
  // Laid out as the attribute's bytes: 2 + 2 + 4 makes 8 bytes an entry without padding, and the
  // list is 4 + 5 * 8 = 44 bytes, passed to setxattr as it stands.
  struct Entry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
  };
  struct List {
    std::uint32_t version;
    std::array<Entry, 5> entries;
  };
  // The id of an entry that names no particular account; only the entry for 65534 carries a real
  // one.
  constexpr std::uint32_t undefined = ~std::uint32_t{0};
  const List list{2,
                  {{{0x01, 7, undefined},
                    {0x02, 7, 65534},
                    {0x04, 5, undefined},
                    {0x10, 7, undefined},
                    {0x20, 5, undefined}}}};
  if (::setxattr(shared.c_str(), "system.posix_acl_access", &list, sizeof list, 0) != 0) {
    GTEST_SKIP() << "this file system keeps no access lists";
  }
  struct stat status {};
  ASSERT_EQ(::stat(shared.c_str(), &status), 0);
  // Confirms that the list took effect: the folder was created without group write, and the mask
  // of 7 has set it.
  ASSERT_NE(status.st_mode & S_IWGRP, 0U) << "the mask shows in the group bits";
  EXPECT_FALSE(trusted(shared)) << "nobody may write to it, by its access list";
}

}  // namespace
}  // namespace bramil::test
