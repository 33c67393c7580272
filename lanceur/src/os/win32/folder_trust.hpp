// Trusted folders on Win32: judged by their owner and access list, as the
// system would answer another account asking to change them.
#pragma once

#include <windows.h>

#include "os/folder_trust.hpp"

namespace bramil::os::win32 {

// True when the descriptor's owner is `user`, SYSTEM, Administrators or
// TrustedInstaller, and its access list grants no other trustee a right
// that changes the folder: to add files or folders, delete what it holds,
// rewrite its access list or take it over. A missing (NULL) access list
// grants everyone everything. Inherit-only entries do not apply to the
// folder; a denial counts where the system would apply it, before the grant
// and to the grant's own trustee or to Everyone.
bool is_trusted_descriptor(PSECURITY_DESCRIPTOR descriptor, PSID user);

class SystemFolderTrust final : public FolderTrust {
 public:
  bool is_trusted_folder(std::string_view path) override;
};

}  // namespace bramil::os::win32
