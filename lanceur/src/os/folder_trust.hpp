// Whether a folder may hold what the launcher runs, and whether a file it
// runs is safe: a program started from a place another account can change
// runs that account's code with the user's rights.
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
  // True when nobody else can change the file or put another in its place:
  // the file its links lead to, the folder holding that file (a script's
  // interpreter loads its modules from there), and each folder above it
  // until one that also holds the running program, which whoever could
  // change it could change too. False as above when that cannot be told.
  virtual bool is_trusted_file(std::string_view path) = 0;
};

}  // namespace bramil::os
