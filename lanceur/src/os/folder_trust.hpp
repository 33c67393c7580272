// Whether a folder may hold what the launcher runs: a program started from a
// folder another account can write to runs that account's code with the
// user's rights.
#pragma once

#include <string_view>

namespace bramil::os {

class FolderTrust {
 public:
  virtual ~FolderTrust() = default;
  // True when nobody but the user, the system and the administrators can
  // change what the folder holds, after links are followed; false when
  // someone else can, or when that cannot be told (a missing folder, an
  // unreadable owner or access list).
  virtual bool is_trusted_folder(std::string_view path) = 0;
};

}  // namespace bramil::os
