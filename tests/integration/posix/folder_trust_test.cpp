// Which folders and files the backend location trusts, judged on real
// folders, over account databases of the test's own and the system's.
#include "os/posix/folder_trust.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support.hpp"

namespace bramil::test {
namespace {

namespace fs = std::filesystem;
using os::posix::Account;
using os::posix::FolderStatus;
using os::posix::Group;
using os::posix::TrustingUser;

// Account databases as a test lays them out; `listed` false stands for a
// directory service that does not list its entries.
class FakeAccounts final : public os::posix::AccountDatabase {
 public:
  // Lookups take the first match, and the cases count on the order: entry 0 is the user being
  // judged and entry 1 the other account.
  std::vector<Account> accounts;
  std::vector<Group> groups;
  // Affects the two listing methods alone; a lookup by number still answers, as it can with a
  // directory service.
  bool listed = true;

  std::optional<Account> account(uid_t id) override {
    for (const auto& entry : accounts) {
      if (entry.id == id) {
        return entry;
      }
    }
    return std::nullopt;
  }
  std::optional<Group> group(gid_t id) override {
    for (const auto& entry : groups) {
      if (entry.id == id) {
        return entry;
      }
    }
    return std::nullopt;
  }
  // nullopt says that the entries can't be known, which is not the same answer as an empty list:
  // the first must count against a private group.
  std::optional<std::vector<Account>> every_account() override {
    return listed ? std::optional(accounts) : std::nullopt;
  }
  std::optional<std::vector<Group>> every_group() override {
    return listed ? std::optional(groups) : std::nullopt;
  }
};

// A user "camille" (1000) whose group "camille" (1000) is its own, beside
// another user; each case then changes one thing.
FakeAccounts private_group_layout() {
  FakeAccounts layout;
  layout.accounts = {{"camille", 1000, 1000}, {"dominique", 1001, 1001}};
  // The user is also a member of "users", which must have no bearing on whether group 1000 is
  // private.
  layout.groups = {{"camille", 1000, {}}, {"dominique", 1001, {}}, {"users", 100, {"camille"}}};
  return layout;
}

// Starts each case from the same private layout and makes one change to it. Anything that shows
// another holder of the group, or leaves one possible, has to turn the answer to false.
TEST(PrivateGroup, holds_only_when_no_other_account_has_the_group_in_any_way_known_for_sure) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas capture nothing and work on the layout
    // they are given.
    void (*change)(FakeAccounts&);
    bool is_private;
  };
  const Case cases[] = {
      {"named after the user, nobody else in it", [](FakeAccounts&) {}, true},
      {"the user listed as a member of its own group",
       [](FakeAccounts& layout) { layout.groups[0].members = {"camille"}; }, true},
      {"another member listed",
       [](FakeAccounts& layout) { layout.groups[0].members = {"dominique"}; }, false},
      {"another account's primary group",
       [](FakeAccounts& layout) { layout.accounts[1].group = 1000; }, false},
      {"another entry with the same number lists another member",
       [](FakeAccounts& layout) {
         // Two entries may share a number, so finding the first by its id isn't enough: here
         // "camille" lists nobody, while "atelier", also 1000, lists another user.
         layout.groups.push_back({"atelier", 1000, {"dominique"}});
       },
       false},
      {"named otherwise", [](FakeAccounts& layout) { layout.groups[0].name = "famille"; }, false},
      {"no entry for the group",
       [](FakeAccounts& layout) { layout.groups.erase(layout.groups.begin()); }, false},
      {"databases that cannot be listed", [](FakeAccounts& layout) { layout.listed = false; },
       false},
  };
  for (const auto& [name, change, is_private] : cases) {
    auto layout = private_group_layout();
    change(layout);
    // The account is taken after the change, from the same layout that serves as the database, so
    // both tell the same story.
    EXPECT_EQ(os::posix::is_private_group(layout.accounts[0], layout), is_private) << name;
  }
}

// Works on the text of a configuration, without reading the machine's own. Comments, spacing and
// bracketed actions must not change the answer, while one source outside the two accepted ones, or
// no source at all, must make it false.
TEST(NameService, only_local_files_and_systemd_s_records_list_every_entry) {
  struct Case {
    const char* configuration;
    bool in_full;
  };
  const Case cases[] = {
      {"passwd: files\ngroup: files\n", true},
      {"passwd:         files systemd\ngroup:          files systemd\n", true},
      {"# passwd: ldap\npasswd: files # and nothing else\n", true},
      {"passwd: files [NOTFOUND=return] systemd\n", true},
      {"passwd: files sss\n", false},
      {"passwd: files [SUCCESS=merge] ldap\n", false},
      {"passwd: compat\n", false},
      {"passwd:\n", false},
      {"group: files\n", false},
      {"", false},
  };
  for (const auto& [configuration, in_full] : cases) {
    // The question is about "passwd" alone, so a text that has just a "group" line counts as
    // naming no source.
    EXPECT_EQ(os::posix::lists_in_full(configuration, "passwd"), in_full) << configuration;
  }
}

// Judges statuses given as plain values, with no disk or database involved, so owners, groups and
// file systems can be combined without root. The OnDisk tests below cover how such a status is
// gathered.
TEST(PosixFolderTrust, a_folder_is_trusted_only_when_nobody_else_can_change_it) {
  constexpr uid_t user = 1000;
  constexpr gid_t own_group = 1000;
  // The two users differ in the last flag alone, whether their primary group is private, so that
  // flag decides between the paired cases on mode 0775.
  const TrustingUser with_private_group{user, own_group, true};
  const TrustingUser with_shared_group{user, own_group, false};
  // A system-wide install in a user namespace, where root's files show as
  // the overflow user.
  constexpr uid_t overflow = 65534;
  // An arbitrary device number; the case on another file system uses the next one.
  constexpr dev_t programs_device = 7;
  // The last member pairs the program's owner with the program's device. Both have to match: the
  // overflow user stands for every unmapped account, so the owner alone would prove little.
  const TrustingUser in_a_sandbox{user, own_group, true, {{overflow, programs_device}}};
  struct Case {
    const char* name;
    FolderStatus status;
    const TrustingUser* who;
    bool trusted;
  };
  // The sticky bit doesn't help, since others may still add entries to such a folder. With an
  // access list the group bits are its mask: 0775 means somebody named in the list may be able to
  // write, even if the group is private, while under 0755 the mask withholds writing from all of
  // them.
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
      {"the program's owner's, on the program's file system",
       {overflow, overflow, 0755, false, programs_device},
       &in_a_sandbox,
       true},
      {"the program's owner's, on another file system",
       {overflow, overflow, 0755, false, programs_device + 1},
       &in_a_sandbox,
       false},
      {"the program's owner's, writable by all",
       {overflow, overflow, 0777, false, programs_device},
       &in_a_sandbox,
       false},
      {"the same owner, unknown as the program's",
       {overflow, overflow, 0755, false, programs_device},
       &with_private_group,
       false},
  };
  for (const auto& [name, status, who, trusted] : cases) {
    EXPECT_EQ(os::posix::is_trusted_status(status, *who), trusted) << name;
  }
}

// Builds real folders and files in a scratch directory and has them judged with the system's own
// account databases. A test that needs other databases makes a trust object of its own.
class OnDisk : public ::testing::Test {
 protected:
  // Without an owner or group the folder keeps those it was created with, normally the ones of the
  // test process.
  fs::path folder(const char* name, mode_t mode, std::optional<uid_t> owner = std::nullopt,
                  std::optional<gid_t> group = std::nullopt) {
    const auto path = scratch_.path() / name;
    fs::create_directory(path);
    // chmod, not the mode of mkdir: the umask would take bits away.
    EXPECT_EQ(::chmod(path.c_str(), mode), 0) << name;
    // An id of -1 tells chown to leave that part as it is, so either can be changed alone.
    if (owner || group) {
      EXPECT_EQ(::chown(path.c_str(), owner.value_or(-1), group.value_or(-1)), 0) << name;
    }
    return path;
  }

  // What the file contains plays no part in these tests; its mode, its owner and the folders above
  // it do.
  fs::path file(const fs::path& path, mode_t mode, std::optional<uid_t> owner = std::nullopt) {
    write_file(path, "print()\n");
    EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
    if (owner) {
      EXPECT_EQ(::chown(path.c_str(), *owner, -1), 0) << path;
    }
    return path;
  }

  bool trusted(const fs::path& path) { return trust_.is_trusted_folder(path.string()); }
  bool trusted_file(const fs::path& path) { return trust_.is_trusted_file(path.string()); }

  ScratchDirectory scratch_;
  // Has to stay above trust_, which is built from it: members are initialised in the order of
  // their declaration.
  os::posix::SystemAccountDatabase accounts_;
  os::posix::SystemFolderTrust trust_{accounts_};
};

// Runs without root, as the folders stay with the user who runs the test. Something that is no
// folder, or doesn't exist, must come out as untrusted and not as an error.
TEST_F(OnDisk, folders_others_can_write_to_are_untrusted_and_links_are_judged_by_their_target) {
  const auto own = folder("own", 0755);
  const auto open_to_all = folder("open-to-all", 0777);
  const auto sticky = folder("sticky", 01777);
  fs::create_directory_symlink(own, scratch_.path() / "to-own");
  fs::create_directory_symlink(sticky, scratch_.path() / "to-sticky");
  // A plain file, which must be refused where a folder is asked for.
  write_file(scratch_.path() / "file", "");

  EXPECT_TRUE(trusted(own));
  EXPECT_TRUE(trusted(scratch_.path() / "to-own"));
  EXPECT_FALSE(trusted(open_to_all));
  EXPECT_FALSE(trusted(sticky));
  EXPECT_FALSE(trusted(scratch_.path() / "to-sticky"));
  EXPECT_FALSE(trusted(scratch_.path() / "file"));
  EXPECT_FALSE(trusted(scratch_.path() / "absent"));
  EXPECT_FALSE(trusted("/tmp")) << "the shared temporary folder";
}

// Giving a folder away, or to a group the user is not in, takes root: the
// test suites run as root.
TEST_F(OnDisk, folders_of_another_owner_or_writable_by_another_group_are_untrusted) {
  // chown to another account fails without the privilege, so the test is skipped instead of
  // reporting a failure that says nothing about trust.
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to give folders away";
  }
  constexpr uid_t nobody = 65534;
  constexpr gid_t nogroup = 65534;
  EXPECT_FALSE(trusted(folder("nobody's", 0755, nobody)));
  EXPECT_FALSE(trusted(folder("group-writable-by-nogroup", 0775, std::nullopt, nogroup)));
  // The same foreign group as in the line above, but without its write bit: it is the right to
  // write that counts, not the group itself.
  EXPECT_TRUE(trusted(folder("nogroup-without-write", 0755, std::nullopt, nogroup)));
  // Debian's group root lists nobody: it is root's private group, as a
  // user's own group is on a system of user private groups (umask 002).
  EXPECT_TRUE(trusted(folder("group-writable-by-root's-group", 0775, std::nullopt, 0)));
}

// Giving files away takes root, as above.
TEST_F(OnDisk,
       a_file_others_can_change_or_put_another_in_place_of_is_untrusted_wherever_links_lead) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to give files and folders away";
  }
  constexpr uid_t nobody = 65534;
  const auto own = folder("own", 0755);
  const auto others = folder("others", 0755, nobody);
  const auto open_to_all = folder("open", 0777);
  // The folder inside belongs to the test's user, but anyone may rename it in its open parent and
  // put another in its place, so files below it can't be trusted.
  fs::create_directory(open_to_all / "inside");
  const auto sticky = folder("sticky", 01777);
  // In a sticky folder others can't rename or remove an entry that isn't theirs, so this one stays
  // in place even though everyone may write beside it.
  fs::create_directory(sticky / "own");
  // The owner of a sticky folder may still rename or remove what others keep in it, so the sticky
  // bit protects nothing from that account.
  const auto sticky_of_another = folder("sticky-of-another", 01777, nobody);
  fs::create_directory(sticky_of_another / "own");
  fs::create_directory(sticky / "nobody's");
  // Fatal, because without the new owner the case built on this folder would test the opposite of
  // its name.
  ASSERT_EQ(::chown((sticky / "nobody's").c_str(), nobody, -1), 0);
  // Returns the path of the link, not of its target, so the cases hand the link itself to the
  // judgement.
  const auto link = [this](const char* name, const fs::path& target) {
    fs::create_symlink(target, scratch_.path() / name);
    return scratch_.path() / name;
  };

  struct Case {
    const char* name;
    fs::path path;
    bool trusted;
  };
  // The entries create their files and links as the list is built, from top to bottom, so a later
  // entry can use an earlier one's: "to-link" leads to "to-sticky" and on to sticky/own/server.py.
  // "absent.py" is not created by any of them.
  const Case cases[] = {
      {"the user's own", file(own / "server.py", 0644), true},
      {"root's, executable", file(own / "python3", 0755, 0), true},
      {"writable by all", file(own / "open.py", 0666), false},
      {"another account's", file(own / "nobody.py", 0644, nobody), false},
      {"a link to another account's file", link("to-nobody", own / "nobody.py"), false},
      {"a link to a file in another account's folder",
       link("to-others", file(others / "server.py", 0644)), false},
      {"a link to a file in a folder of a folder anyone may write to",
       link("to-open", file(open_to_all / "inside" / "server.py", 0644)), false},
      {"a link to a file in the user's folder in a sticky one",
       link("to-sticky", file(sticky / "own" / "server.py", 0644)), true},
      {"a link to a file in another account's folder in a sticky one",
       link("to-sticky-nobody", file(sticky / "nobody's" / "server.py", 0644)), false},
      {"a link into a sticky folder another account owns",
       link("to-sticky-of-another", file(sticky_of_another / "own" / "server.py", 0644)), false},
      {"a link to a link to the user's own", link("to-link", scratch_.path() / "to-sticky"), true},
      {"a folder", own, false},
      {"a broken link", link("broken", own / "absent.py"), false},
      {"a missing file", own / "absent.py", false},
  };
  // Judging starts once all the files exist.
  for (const auto& [name, path, expected] : cases) {
    EXPECT_EQ(trusted_file(path), expected) << name;
  }
}

// Uses real files but invented databases, so the same folder and script change from trusted to
// untrusted by what is said of their group, with no change on disk. It needs no root, as the
// process's own user and group are used.
TEST_F(OnDisk, what_the_users_own_group_may_write_is_trusted_only_while_that_group_is_its_alone) {
  // This process's own user, as the databases of each case tell it.
  const uid_t user = ::geteuid();
  const gid_t group = ::getegid();
  const auto shared = folder("shared", 0775, std::nullopt, group);
  // The script lies in a folder that the group can't write to, so the group bit of the file
  // itself, 0664, is what the cases decide on.
  const auto script = file(folder("own", 0755) / "server.py", 0664);
  // Set explicitly, since a new file can take its group from the folder it is made in.
  ASSERT_EQ(::chown(script.c_str(), -1, group), 0);

  struct Case {
    const char* name;
    void (*change)(FakeAccounts&);
    bool trusted;
  };
  // In the last case the other account moves up to entry 0, and a lookup of the process's user
  // finds nothing: an unknown user can't be shown to have a private group.
  const Case cases[] = {
      {"its private group", [](FakeAccounts&) {}, true},
      {"another account's primary group too",
       [](FakeAccounts& layout) { layout.accounts[1].group = layout.accounts[0].group; }, false},
      {"listing another member",
       [](FakeAccounts& layout) { layout.groups[0].members = {"dominique"}; }, false},
      {"in databases that cannot be listed", [](FakeAccounts& layout) { layout.listed = false; },
       false},
      {"for a user the databases do not know",
       [](FakeAccounts& layout) { layout.accounts.erase(layout.accounts.begin()); }, false},
  };
  for (const auto& [name, change, expected] : cases) {
    FakeAccounts layout;
    // The neighbour's numbers are one higher, so the two accounts share nothing until a case makes
    // them.
    layout.accounts = {{"camille", user, group}, {"dominique", user + 1, group + 1}};
    layout.groups = {{"camille", group, {}}, {"dominique", group + 1, {}}};
    change(layout);
    os::posix::SystemFolderTrust trust(layout);
    EXPECT_EQ(trust.is_trusted_folder(shared.string()), expected) << "folder, " << name;
    EXPECT_EQ(trust.is_trusted_file(script.string()), expected) << "file, " << name;
  }
}

// The system's own databases, as the C library reads them, in a mount
// namespace where /etc/passwd, /etc/group and /etc/nsswitch.conf are the
// test's: the answer of SystemFolderTrust for `folder`, given by a child
// process so that the machine's own files stay as they are.
bool trusted_with_own_databases(const fs::path& scratch, const std::string& passwd_line,
                                const std::string& name_service, const fs::path& folder) {
  // The folder's name comes from a hash of both texts, so cases that differ in either keep their
  // databases apart within one scratch directory.
  const auto layout =
      scratch /
      ("databases-" + std::to_string(std::hash<std::string>{}(passwd_line + name_service)));
  fs::create_directories(layout);
  // The line is added to the machine's own accounts, which keeps root and the others known to the
  // child.
  write_file(layout / "passwd", read_file("/etc/passwd") + passwd_line);
  write_file(layout / "group", read_file("/etc/group"));
  write_file(layout / "nsswitch.conf", name_service);
  // A mount namespace belongs to a process, so the child can replace files in /etc for itself
  // alone. It reports by exit code: 0 for trusted, 1 for untrusted, 2 when the layout failed. It
  // leaves through _exit, which skips the exit handlers and buffered output inherited from the
  // test program.
  const pid_t child = ::fork();
  if (child == 0) {
    // Making every mount private comes before the binds: where "/" is shared, as on many systems,
    // they would otherwise spread back to the machine's namespace.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      ::_exit(2);
    }
    for (const char* name : {"passwd", "group", "nsswitch.conf"}) {
      const auto copy = layout / name;
      const auto target = fs::path("/etc") / name;
      // A bind mount needs an existing target, so a machine without one of these three files ends
      // in code 2.
      if (::mount(copy.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        ::_exit(2);
      }
    }
    // Created after the mounts, so that its reading of accounts and name services meets the test's
    // files.
    os::posix::SystemAccountDatabase accounts;
    os::posix::SystemFolderTrust trust(accounts);
    ::_exit(trust.is_trusted_folder(folder.string()) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Code 2 is reported as a failure of its own, as the false returned below would otherwise pass
  // for an untrusted folder.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the databases were not laid out";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(OnDisk, the_system_databases_tell_a_private_group_from_a_primary_group_others_share) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to lay out databases of its own";
  }
  // Writable by root's own group, 0, which Debian gives nobody else.
  const auto shared = folder("root-group", 0775, std::nullopt, 0);
  const std::string local = "passwd: files\ngroup: files\n";
  struct Case {
    const char* name;
    std::string passwd_line;
    std::string name_service;
    bool trusted;
  };
  // The fourth field of the added line makes 0 the primary group of account 4343, though the
  // group's own entry doesn't list it. In the last case no second holder is known, but a directory
  // service could have one, and that doubt is enough.
  const Case cases[] = {
      {"root's group, its alone", "", local, true},
      {"also another account's primary group", "voisin:x:4343:0::/nonexistent:/bin/sh\n", local,
       false},
      {"accounts also from a directory service", "", "passwd: files ldap\ngroup: files\n", false},
  };
  for (const auto& [name, passwd_line, name_service, expected] : cases) {
    EXPECT_EQ(trusted_with_own_databases(scratch_.path(), passwd_line, name_service, shared),
              expected)
        << name;
  }
}

// The answers of SystemFolderTrust::is_trusted_folder for `folders`, as a
// child process gets them running as `uid` in a user namespace of its own
// where only that account is mapped: root's files there show as the
// overflow user, as a system-wide sandbox install shows them.
std::vector<bool> trusted_in_a_user_namespace(uid_t uid, const std::vector<fs::path>& folders) {
  // Carries one byte per folder, in the order of `folders`, since an exit code has no room for a
  // list of answers.
  std::array<int, 2> pipe_ends{};
  EXPECT_EQ(::pipe(pipe_ends.data()), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    // Sends the text in a single write and counts a partial one as a failure, because the kernel
    // accepts a user namespace's id map in one write only.
    const auto write_to = [](const char* path, const std::string& text) {
      const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
      const bool written =
          fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (fd >= 0) {
        ::close(fd);
      }
      return written;
    };
    // Reads as inside id, outside id and count: "4242 4242 1" maps that account to itself, and
    // every other, root included, shows as the overflow user. The order of the steps below
    // matters: groups are dropped while the process is still root, and setgroups is denied before
    // gid_map, which an unprivileged process may not write otherwise.
    const std::string map = std::to_string(uid) + " " + std::to_string(uid) + " 1";
    // A change of account leaves the process's own /proc files root's,
    // until it says it may be looked at again.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
        ::setresuid(uid, uid, uid) != 0 || ::prctl(PR_SET_DUMPABLE, 1) != 0 ||
        ::unshare(CLONE_NEWUSER) != 0 || !write_to("/proc/self/setgroups", "deny") ||
        !write_to("/proc/self/uid_map", map) || !write_to("/proc/self/gid_map", map)) {
      ::_exit(2);
    }
    // Created inside the namespace, so that the user and the program's owner are seen with the ids
    // that hold there.
    os::posix::SystemAccountDatabase accounts;
    os::posix::SystemFolderTrust trust(accounts);
    for (const auto& folder : folders) {
      // The bytes are the numbers 1 and 0, not digits, and the parent compares them as such.
      const char answer = trust.is_trusted_folder(folder.string()) ? 1 : 0;
      if (::write(pipe_ends[1], &answer, 1) != 1) {
        ::_exit(2);
      }
    }
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::vector<bool> answers;
  char answer = 0;
  // Ends when the child is gone: the parent has closed its own copy of the write end, so read
  // reports the end of the pipe. With that copy open it would wait for ever.
  while (::read(pipe_ends[0], &answer, 1) == 1) {
    answers.push_back(answer == 1);
  }
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that stopped early leaves fewer answers than folders, so the caller also checks their
  // number before pairing them.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child could not enter a user namespace of its own";
  return answers;
}

// Root lays out the folders, then a child running as an ordinary account judges them. There both
// root's folders and the program show the overflow user as owner, and the shared file system is
// what ties the two together.
TEST(InAUserNamespace, a_tree_of_the_programs_own_owner_on_its_file_system_is_as_trusted_as_it) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to lay out root's folders and run as another account";
  }
  constexpr uid_t user = 4242;
  // Beside this program, which root owns: on its own file system.
  const fs::path beside =
      test_binary().parent_path() / ("propriétaire-" + std::to_string(::getpid()));
  // The process id in the name keeps two runs at the same time from using one folder.
  fs::create_directories(beside);
  // Removes the tree when the test ends, also when a fatal assertion returns early. Copying is
  // ruled out because the end of a copy would delete folders still in use.
  struct Removal {
    explicit Removal(fs::path removed) : path(std::move(removed)) {}
    Removal(const Removal&) = delete;
    Removal& operator=(const Removal&) = delete;
    ~Removal() {
      // Taking the error as a value keeps the destructor from throwing when something can't be
      // removed.
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
    fs::path path;
  };
  const Removal removal(beside);
  // Sets the mode explicitly, free of the umask, and gives the folder to the account and to the
  // group of the same number.
  const auto make = [](const fs::path& path, mode_t mode, uid_t owner) {
    fs::create_directories(path);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
    return path;
  };
  // The child runs as another account and has to pass through this folder, which a strict umask
  // would have closed to it.
  ASSERT_EQ(::chmod(beside.c_str(), 0755), 0);
  struct Case {
    const char* name;
    fs::path folder;
    bool trusted;
  };
  std::vector<Case> cases = {
      {"root's, as the program is", make(beside / "racine", 0755, 0), true},
      {"root's, writable by all", make(beside / "ouvert", 0777, 0), false},
      {"the user's own", make(beside / "utilisateur", 0755, user), true},
  };
  // Root's too, on another file system, where the program's owner means
  // nothing of the kind.
  struct stat program {};
  struct stat shared_memory {};
  const fs::path elsewhere = fs::path("/dev/shm") / ("bramil-" + std::to_string(::getpid()));
  // Set up before the folder exists, so it is removed even if its creation stops halfway; where
  // the case is left out, there is nothing to remove.
  const Removal elsewhere_removal(elsewhere);
  // The case makes sense only with two different devices. Where /dev/shm is missing or shares the
  // program's file system, the three cases above are still tested.
  if (::stat(test_binary().c_str(), &program) == 0 && ::stat("/dev/shm", &shared_memory) == 0 &&
      program.st_dev != shared_memory.st_dev) {
    cases.push_back({"root's, on another file system", make(elsewhere, 0755, 0), false});
  }
  // Same order as `cases`, since the answers come back without names and are matched by index.
  std::vector<fs::path> folders;
  for (const auto& given : cases) {
    folders.push_back(given.folder);
  }

  const auto answers = trusted_in_a_user_namespace(user, folders);

  // Fatal, as the loop reads one answer per case and a child that failed may have sent fewer.
  ASSERT_EQ(answers.size(), cases.size());
  for (std::size_t index = 0; index < cases.size(); ++index) {
    EXPECT_EQ(answers[index], cases[index].trusted) << cases[index].name;
  }
}

// An access list as setfacl -m u:nobody:rwx writes it, in the kernel's own
// format: the mode's group bits become its mask.
TEST_F(OnDisk, a_folder_whose_access_list_lets_another_user_write_is_untrusted) {
  const auto shared = folder("acl", 0755);
  // Two 16-bit fields and a 32-bit one fill 8 bytes without padding, and the list is 4 + 5 * 8 =
  // 44 bytes, so the structure can be handed to the kernel as it is.
  struct Entry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
  };
  struct List {
    std::uint32_t version;
    std::array<Entry, 5> entries;
  };
  // The id of entries that name no particular user or group.
  constexpr std::uint32_t undefined = ~std::uint32_t{0};
  // In order: the owner, the named user 65534, the owning group, the mask and all others, with 7
  // for read, write and search and 5 for the same without write. The owning group itself can't
  // write; the named user can.
  const List list{2,
                  {{{0x01, 7, undefined},
                    {0x02, 7, 65534},
                    {0x04, 5, undefined},
                    {0x10, 7, undefined},
                    {0x20, 5, undefined}}}};
  // Temporary file systems and containers may refuse the attribute, which says nothing about
  // trust, so the test is skipped there.
  if (::setxattr(shared.c_str(), "system.posix_acl_access", &list, sizeof list, 0) != 0) {
    GTEST_SKIP() << "this file system keeps no access lists";
  }
  struct stat status {};
  ASSERT_EQ(::stat(shared.c_str(), &status), 0);
  // The folder was made with mode 0755, so a group write bit here can have come only from the
  // mask, which proves that the list took effect.
  ASSERT_NE(status.st_mode & S_IWGRP, 0U) << "the mask shows in the group bits";
  EXPECT_FALSE(trusted(shared)) << "nobody may write to it, by its access list";
}

}  // namespace
}  // namespace bramil::test
