// Which folders the backend location trusts: the decision on descriptors
// written out in SDDL, and real folders whose access list Wine keeps.
#include "os/win32/folder_trust.hpp"

#include <gtest/gtest.h>
#include <windows.h>
// Both build on the declarations of windows.h.
#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "support.hpp"
#include "util/owner.hpp"

namespace bramil::test {
namespace {

using LocalMemory = Unique<void*, LocalFree>;

// A fixed account, handed to the decision as an argument, so the results do not depend on who runs
// the tests. The foreign owner below differs from it only in the last number, 1002 instead of
// 1001.
const std::wstring user = L"S-1-5-21-1004336348-1177238915-682003330-1001";
// Unlike `user`, this account is never passed to the decision, which must accept it by itself.
const std::wstring trusted_installer =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// The conversion allocates one block holding owner and access list, and the returned object frees
// it with LocalFree. On failure the expectation is recorded and the result is null, which callers
// test before use.
LocalMemory descriptor_of(const std::wstring& sddl) {
  PSECURITY_DESCRIPTOR made = nullptr;
  EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                   &made, nullptr))
      << utf8(sddl);
  return LocalMemory(made);
}

// The caller must keep the result alive for as long as the raw pointer from get() is in use.
LocalMemory sid_of(const std::wstring& text) {
  PSID made = nullptr;
  EXPECT_TRUE(ConvertStringSidToSidW(text.c_str(), &made));
  return LocalMemory(made);
}

// No rights are passed, so the decision's default set applies. In the SDDL, "O:SYD:" is the owner
// SY followed by the list "D:". WD means two things: among the rights it is permission to rewrite
// the access list, and as the trustee it is everyone.
TEST(FolderTrustDecision, only_the_user_the_system_and_the_administrators_may_change_a_folder) {
  struct Case {
    const char* name;
    std::wstring sddl;
    bool trusted;
  };
  const std::wstring system_and_administrators = L"(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  // 0x1200a9 is read and execute. The bits for adding files (0x2), adding folders (0x4, written
  // LC) and deleting contents (0x40) are all clear in it.
  const std::wstring users_read = L"(A;OICI;0x1200a9;;;BU)";
  // Entries count in order, and a denial helps only if it comes first, covers the trustee and
  // covers every changing right granted. Denying everyone covers BU, but denying BU does not cover
  // AU. In the last row the grant 0x6 is 0x2 plus 0x4; denying LC takes away 0x4 and leaves 0x2,
  // so files may still be added. Entries marked IO apply to the contents and not to the folder
  // itself, so they do not count.
  const Case cases[] = {
      {"the user's own folder",
       L"O:" + user + L"D:(A;OICI;FA;;;" + user + L")" + system_and_administrators, true},
      {"a program folder, users reading",
       L"O:" + trusted_installer + L"D:(A;;FA;;;" + trusted_installer + L")" +
           system_and_administrators + users_read,
       true},
      {"owned by the administrators", L"O:BAD:" + system_and_administrators, true},
      {"owned by the system", L"O:SYD:" + system_and_administrators, true},
      {"owned by another account",
       L"O:S-1-5-21-1004336348-1177238915-682003330-1002D:" + system_and_administrators, false},
      // A drive root as Windows sets it up: signed-in users may create
      // folders in it, and what they create becomes theirs.
      {"a drive root",
       L"O:SYD:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICIIO;GA;;;CO)" + users_read +
           L"(A;CI;LC;;;AU)(A;OICIIO;SDGXGWGR;;;AU)",
       false},
      {"an empty access list: nobody may do anything", L"O:SYD:", true},
      {"everyone may add files", L"O:SYD:(A;;0x2;;;WD)", false},
      {"users may delete what it holds", L"O:SYD:(A;;0x40;;;BU)", false},
      {"users may rewrite its access list", L"O:SYD:(A;;WD;;;BU)", false},
      {"users may take it over", L"O:SYD:(A;;WO;;;BU)", false},
      {"everyone's generic write, mapped", L"O:SYD:(A;;GW;;;WD)", false},
      {"everyone's generic all, mapped", L"O:SYD:(A;;GA;;;WD)", false},
      {"everyone reading", L"O:SYD:(A;;FR;;;WD)(A;;FX;;;WD)", true},
      {"users' full access inherited by the contents only", L"O:SYD:(A;OICIIO;FA;;;BU)", true},
      {"the owner's rights", L"O:SYD:(A;;FA;;;OW)", true},
      {"a denial first, for the same trustee", L"O:SYD:(D;;LC;;;AU)(A;;LC;;;AU)", true},
      {"a denial first, for everyone", L"O:SYD:(D;;FA;;;WD)(A;;FA;;;BU)", true},
      {"a denial after the grant", L"O:SYD:(A;;LC;;;AU)(D;;LC;;;AU)", false},
      {"a denial first, for another trustee", L"O:SYD:(D;;LC;;;BU)(A;;LC;;;AU)", false},
      {"a denial of part of the grant", L"O:SYD:(D;;LC;;;AU)(A;;0x6;;;AU)", false},
  };
  const auto user_sid = sid_of(user);
  for (const auto& [name, sddl, trusted] : cases) {
    const auto descriptor = descriptor_of(sddl);
    // Ends the test before a null descriptor can reach the decision.
    ASSERT_TRUE(descriptor) << name;
    EXPECT_EQ(os::win32::is_trusted_descriptor(descriptor.get(), user_sid.get()), trusted) << name;
  }
}

// Runs the same decision with the rights named by each row, because what endangers a file differs
// from what endangers a folder that merely leads to it.
TEST(FolderTrustDecision, a_file_and_the_folders_on_its_way_are_judged_by_what_changes_them) {
  struct Case {
    const char* name;
    std::wstring sddl;
    ACCESS_MASK rights;
    bool trusted;
  };
  const auto file = os::win32::file_changing_rights;
  // Adding entries is left out: a new file beside the path does not replace what the path already
  // names, while deleting or taking over a folder on it could.
  const auto way = DELETE | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER;
  // The drive root refused in the test above is accepted here. Its LC grant is 0x4, and `way` is
  // 0xD0040, so they share no bit; its entry with SD is inherit-only. For a file the same 0x4
  // means appending, which is refused.
  const Case cases[] = {
      {"a file users read and run", L"O:SYD:(A;;FA;;;SY)(A;;0x1200a9;;;BU)", file, true},
      {"a file users may write", L"O:SYD:(A;;0x2;;;BU)", file, false},
      {"a file users may append to", L"O:SYD:(A;;0x4;;;BU)", file, false},
      {"a file users may delete", L"O:SYD:(A;;SD;;;BU)", file, false},
      {"a file users may give themselves", L"O:SYD:(A;;WO;;;BU)", file, false},
      {"a file another account owns", L"O:S-1-5-21-1-2-3-1002D:(A;;FA;;;SY)", file, false},
      {"a drive root, where users may create folders",
       L"O:SYD:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICIIO;GA;;;CO)(A;OICI;0x1200a9;;;BU)"
       L"(A;CI;LC;;;AU)(A;OICIIO;SDGXGWGR;;;AU)",
       way, true},
      {"a folder on the way users may delete from", L"O:SYD:(A;;0x40;;;BU)", way, false},
      {"a folder on the way users may delete", L"O:SYD:(A;;SD;;;BU)", way, false},
      {"a folder on the way users may add files to", L"O:SYD:(A;;0x2;;;BU)", way, true},
  };
  const auto user_sid = sid_of(user);
  for (const auto& [name, sddl, rights, trusted] : cases) {
    const auto descriptor = descriptor_of(sddl);
    ASSERT_TRUE(descriptor) << name;
    EXPECT_EQ(os::win32::is_trusted_descriptor(descriptor.get(), user_sid.get(), rights), trusted)
        << name;
  }
}

TEST(FolderTrustDecision, a_folder_without_an_access_list_is_untrusted) {
  // Built by hand: Wine reads SDDL's NO_ACCESS_CONTROL as an empty list.
  SECURITY_DESCRIPTOR descriptor{};
  ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  const auto system = sid_of(L"S-1-5-18");
  // The owner is an accepted one, so the missing list is the only ground for refusal. The
  // descriptor keeps just the pointer, so `system` must outlive the check.
  ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, system.get(), FALSE));
  // TRUE with a null pointer says that a list is present but null, which grants everything to
  // everyone. The empty list in the table above grants nothing and is trusted.
  ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
  const auto user_sid = sid_of(user);
  EXPECT_FALSE(os::win32::is_trusted_descriptor(&descriptor, user_sid.get()))
      << "a missing access list lets everyone do anything";
}

TEST(SystemFolderTrust, a_folder_everyone_may_create_folders_in_is_untrusted) {
  const TemporaryDirectory root;
  const std::wstring own = root.make(L"Bramil");
  const std::wstring shared = root.make(L"Partagé");
  const std::wstring me = own_sid_text();
  // Without the text of the SID, the entry built from it below would name no trustee.
  ASSERT_FALSE(me.empty());
  // The entry for everyone is the one that must cause the refusal; the three before it name
  // accounts the decision accepts.
  set_access_list(shared,
                  L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + me + L")(A;CI;LC;;;WD)");
  os::win32::SystemFolderTrust trust;

  EXPECT_TRUE(trust.is_trusted_folder(utf8(own))) << "a folder as the system makes it";
  EXPECT_FALSE(trust.is_trusted_folder(utf8(shared)));
  // A path that names nothing is answered with a plain false, as is one that names a file.
  EXPECT_FALSE(trust.is_trusted_folder(utf8(join(root.path(), L"absent"))));
  write_file(join(root.path(), L"fichier"), "");
  EXPECT_FALSE(trust.is_trusted_folder(utf8(join(root.path(), L"fichier")))) << "a file";
}

TEST(SystemFolderTrust,
     a_file_is_trusted_only_where_nobody_else_may_change_it_or_what_leads_to_it) {
  const TemporaryDirectory root;
  const std::wstring own = root.make(L"Bramil");
  const std::wstring me = own_sid_text();
  ASSERT_FALSE(me.empty());
  const std::wstring script = join(own, L"server.py");
  write_file(script, "print()\n");
  const std::wstring open_script = join(own, L"ouvert.py");
  write_file(open_script, "print()\n");
  // The folder keeps the list it was made with, so this script differs from the other by its own
  // list alone: 0x2 lets everyone write its data.
  set_access_list(open_script, L"D:(A;;FA;;;SY)(A;;FA;;;" + me + L")(A;;0x2;;;WD)");
  // Made by the build as real symbolic links, which Windows programs see
  // through the drive mapping but cannot make.
  const std::wstring links = beside_self(L"links");
  os::win32::SystemFolderTrust trust;

  EXPECT_TRUE(trust.is_trusted_file(utf8(script))) << "the user's own";
  EXPECT_FALSE(trust.is_trusted_file(utf8(open_script))) << "everyone may write it";
  // Links are judged by where they lead: this one and the next lie in the same folder, yet get
  // opposite answers because of their targets.
  EXPECT_TRUE(trust.is_trusted_file(utf8(join(links, L"to-file")))) << "a link to a file beside";
  EXPECT_FALSE(trust.is_trusted_file(utf8(join(links, L"to-shared"))))
      << "a link into a folder everyone may write to";
  // Being the user's own is not enough: the path must also lead to an existing file, so a folder
  // and a link without a target are both refused.
  EXPECT_FALSE(trust.is_trusted_file(utf8(own))) << "a folder";
  EXPECT_FALSE(trust.is_trusted_file(utf8(join(links, L"broken")))) << "a broken link";
}

}  // namespace
}  // namespace bramil::test
