#include "os/win32/account.hpp"

#include "os/win32/handle.hpp"

namespace bramil::os::win32 {

std::vector<BYTE> user_of_process(HANDLE process) {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &opened)) {
    return {};
  }
  const Handle token(opened);
  DWORD needed = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  if (needed == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), needed, &needed)) {
    return {};
  }
  PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const auto* bytes = static_cast<const BYTE*>(sid);
  return {bytes, bytes + GetLengthSid(sid)};
}

std::vector<BYTE> user_of_process_id(DWORD process_id) {
  const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
  return process.valid() ? user_of_process(process.get()) : std::vector<BYTE>{};
}

std::vector<BYTE> current_user_sid() { return user_of_process(GetCurrentProcess()); }

}  // namespace bramil::os::win32
