// The accounts processes run as, read from their tokens.
#pragma once

#include <windows.h>

#include <vector>

namespace bramil::os::win32 {

// The user a process runs as: the bytes of its token's user SID, empty when
// the token cannot be read.
std::vector<BYTE> user_of_process(HANDLE process);

// The same for the process with that id; empty also when it cannot be
// opened (ended, or another account's the system keeps from this one).
std::vector<BYTE> user_of_process_id(DWORD process_id);

// This process's own user.
std::vector<BYTE> current_user_sid();

}  // namespace bramil::os::win32
