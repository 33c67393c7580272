/*
 * Answers single look-ups and full listings of users and groups through the C library's reentrant
 * calls, copying each entry out of the call's buffer into an owned Account or Group. A look-up
 * goes straight to the library. A listing first reads /etc/nsswitch.conf afresh and goes on only
 * when lists_in_full accepts the database's sources. That keeps an absent result, which means
 * unknown, apart from a list that is merely empty.
 */
#include "os/posix/accounts.hpp"

#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <fstream>
#include <sstream>

namespace bramil::os::posix {

namespace {

// Doubling from 1024 reaches the 1 MiB limit after ten steps; an entry that still does not fit
// then counts as a failure.
constexpr std::size_t first_buffer = 1024;
constexpr std::size_t largest_buffer = std::size_t{1} << 20;

// The *_r calls say ERANGE when the buffer is too small for the entry.
template <class Entry, class Call>
bool read_entry(Entry& entry, std::vector<char>& buffer, Call call) {
  // The entry's strings will point into this buffer, so the caller owns it and must keep it alive
  // until the entry has been converted.
  buffer.resize(first_buffer);
  for (;;) {
    Entry* found = nullptr;
    const int error = call(&entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < largest_buffer) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // A missing entry is reported as error 0 with a null `found`, so both have to be checked; the
    // caller cannot tell a missing entry from a failed call.
    return error == 0 && found != nullptr;
  }
}

Account account_of(const passwd& entry) { return {entry.pw_name, entry.pw_uid, entry.pw_gid}; }

Group group_of(const group& entry) {
  Group made{entry.gr_name, entry.gr_gid, {}};
  // The member list ends with a null pointer.
  for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member) {
    made.members.emplace_back(*member);
  }
  return made;
}

std::optional<std::string> name_service_configuration() {
  std::ifstream file("/etc/nsswitch.conf");
  if (!file) {
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Lists a database through its enumeration, which ends with ENOENT; any
// other error leaves the list unknown.
template <class Entry, class Made, class Next, class Convert>
std::optional<std::vector<Made>> list_all(void (*open)(), void (*close)(), Next next,
                                          Convert convert) {
  std::vector<Made> listed;
  std::vector<char> buffer(first_buffer);
  open();
  for (;;) {
    Entry entry{};
    Entry* found = nullptr;
    const int error = next(&entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < largest_buffer) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error == 0 && found != nullptr) {
      // Converted at once, because the next call overwrites the buffer the entry's strings lie in.
      listed.push_back(convert(entry));
      continue;
    }
    close();
    if (error == ENOENT || (error == 0 && found == nullptr)) {
      return listed;
    }
    // The entries gathered so far are dropped: a partial list could make a shared group look
    // private.
    return std::nullopt;
  }
}

}  // namespace

// The first line for the database decides. "passwd: files systemd" gives true, "passwd: files
// ldap" gives false at "ldap", and "passwd:" with no source after it gives false.
bool lists_in_full(std::string_view configuration, std::string_view database) {
  constexpr std::array<std::string_view, 2> complete_sources = {"files", "systemd"};
  std::istringstream lines{std::string(configuration)};
  for (std::string line; std::getline(lines, line);) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key != std::string(database) + ":") {
      continue;
    }
    bool any = false;
    for (std::string source; words >> source;) {
      // "[NOTFOUND=return]" and the like say what to do after a source.
      if (source.starts_with('[')) {
        // An action may hold several words, as "[NOTFOUND=return SUCCESS=merge]" does, so words
        // are skipped up to the one that closes the bracket.
        while (!source.ends_with(']') && words >> source) {
        }
        continue;
      }
      if (std::ranges::find(complete_sources, source) == complete_sources.end()) {
        return false;
      }
      any = true;
    }
    return any;
  }
  // Without a line, the C library falls back on sources of its own choice.
  return false;
}

std::optional<Account> SystemAccountDatabase::account(uid_t id) {
  passwd entry{};
  std::vector<char> buffer;
  if (!read_entry(entry, buffer, [id](passwd* out, char* data, std::size_t size, passwd** found) {
        return ::getpwuid_r(id, out, data, size, found);
      })) {
    return std::nullopt;
  }
  return account_of(entry);
}

std::optional<Group> SystemAccountDatabase::group(gid_t id) {
  // `struct` is needed here and below: inside the class the plain name `group` finds the method,
  // not the C library's type.
  struct group entry {};
  std::vector<char> buffer;
  if (!read_entry(entry, buffer,
                  [id](struct group* out, char* data, std::size_t size, struct group** found) {
                    return ::getgrgid_r(id, out, data, size, found);
                  })) {
    return std::nullopt;
  }
  return group_of(entry);
}

std::optional<std::vector<Account>> SystemAccountDatabase::every_account() {
  const auto configuration = name_service_configuration();
  // Checked before the enumeration starts, so a database with a source that may hide entries is
  // never listed.
  if (!configuration || !lists_in_full(*configuration, "passwd")) {
    return std::nullopt;
  }
  return list_all<passwd, Account>(&::setpwent, &::endpwent, &::getpwent_r, &account_of);
}

std::optional<std::vector<Group>> SystemAccountDatabase::every_group() {
  const auto configuration = name_service_configuration();
  if (!configuration || !lists_in_full(*configuration, "group")) {
    return std::nullopt;
  }
  return list_all<struct group, Group>(&::setgrent, &::endgrent, &::getgrent_r, &group_of);
}

}  // namespace bramil::os::posix
