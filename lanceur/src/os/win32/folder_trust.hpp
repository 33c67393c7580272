// Trusted folders on Win32: judged by their owner and access list, as the
// system would answer another account asking to change them.
#pragma once

#include <windows.h>

#include "os/folder_trust.hpp"

namespace bramil::os::win32 {

// What lets another account put its own files in a folder where the
// launcher reads them (FILE_ADD_FILE and FILE_ADD_SUBDIRECTORY are the same
// bits for a folder), take away what is there, or give itself the rest.
inline constexpr ACCESS_MASK folder_changing_rights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER;
// What lets another account change a file the launcher runs, or take it
// away for another to be put in its place.
inline constexpr ACCESS_MASK file_changing_rights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER;

// True when the descriptor's owner is `user`, SYSTEM, Administrators or
// TrustedInstaller, and its access list grants no other trustee any of
// `changing_rights`. A missing (NULL) access list grants everyone
// everything. Inherit-only entries do not apply to the object itself; a
// denial counts where the system would apply it, before the grant and to
// the grant's own trustee or to Everyone.
bool is_trusted_descriptor(PSECURITY_DESCRIPTOR descriptor, PSID user,
                           ACCESS_MASK changing_rights = folder_changing_rights);

class SystemFolderTrust final : public FolderTrust {
 public:
  bool is_trusted_folder(std::string_view path) override;
  bool is_trusted_file(std::string_view path) override;
};

}  // namespace bramil::os::win32
