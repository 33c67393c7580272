// Finding an installed WebView2 runtime: version folders, then real registry
// entries and real files in private registry trees.
#include "host/win32/runtime.hpp"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/win32/com.hpp"

namespace bramil::host::win32 {
namespace {

// Exactly four dot-separated parts of digits make a version, taken from the last folder of the
// path. A trailing backslash is ignored, while three parts, five parts, an empty part or a stray
// letter as in "9a" give no version instead of a partly filled one.
TEST(InstalledRuntime, version_is_read_from_the_folder_name) {
  struct Case {
    const wchar_t* folder;
    std::optional<RuntimeVersion> version;
  };
  const Case cases[] = {
      {L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91",
       RuntimeVersion{120, 0, 2210, 91}},
      {L"C:\\EdgeWebView\\Application\\86.0.616.0\\", RuntimeVersion{86, 0, 616, 0}},
      {L"C:\\EdgeWebView\\Application\\120.0.2210", std::nullopt},
      {L"C:\\EdgeWebView\\Application\\120.0.2210.91.1", std::nullopt},
      {L"C:\\EdgeWebView\\Application\\120.0.2210.9a", std::nullopt},
      {L"C:\\EdgeWebView\\Application\\120..2210.91", std::nullopt},
      {L"C:\\EdgeWebView\\Application", std::nullopt},
      {L"", std::nullopt},
  };
  for (const auto& test : cases) {
    // Names the folder in the failure message, as the rows share the same expectation line.
    SCOPED_TRACE(os::win32::narrow_lossy(test.folder));
    EXPECT_EQ(folder_version(test.folder), test.version);
  }
}

TEST(InstalledRuntime, library_is_the_x64_one_of_an_absolute_folder_of_a_version_that_serves) {
  struct Case {
    const wchar_t* folder;
    std::optional<std::wstring> library;
  };
  // A drive path and a network share count as absolute. "\EdgeWebView" does not, since it depends
  // on the current drive. A trailing backslash on the folder must not be doubled in the library
  // path.
  const Case cases[] = {
      {L"C:\\EdgeWebView\\Application\\120.0.2210.91",
       L"C:\\EdgeWebView\\Application\\120.0.2210.91\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
      {L"\\\\server\\share\\Application\\120.0.2210.91\\",
       L"\\\\server\\share\\Application\\120.0.2210.91\\EBWebView\\x64\\"
       L"EmbeddedBrowserWebView.dll"},
      {L"C:\\EdgeWebView\\Application\\86.0.616.0",
       L"C:\\EdgeWebView\\Application\\86.0.616.0\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"},
      {L"EdgeWebView\\Application\\120.0.2210.91", std::nullopt},
      {L"\\EdgeWebView\\Application\\120.0.2210.91", std::nullopt},
      {L"C:\\EdgeWebView\\Application\\86.0.615.99", std::nullopt},
      {L"C:\\EdgeWebView\\Application\\85.9.9999.0", std::nullopt},
  };
  for (const auto& [folder, library] : cases) {
    SCOPED_TRACE(os::win32::narrow_lossy(folder));
    EXPECT_EQ(runtime_library_path(folder), library);
  }
}

// Channel identifiers, used as key names below ClientState. The search cases rely on stable being
// tried before beta.
constexpr wchar_t stable[] = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t beta[] = L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
constexpr wchar_t canary[] = L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}";

// Registry calls return a plain system error code, where zero alone is success. The SUCCEEDED
// macro would accept the positive error codes too.
bool succeeded(LSTATUS status) { return status == ERROR_SUCCESS; }

// The runtime's updater writes to the 32-bit view, where the search looks.
constexpr REGSAM test_key_access = KEY_ALL_ACCESS | KEY_WOW64_32KEY;

// Two registry trees standing in for the machine and user hives, and a
// folder for runtime installations, all removed afterwards.
class RuntimeSearch : public ::testing::Test {
 protected:
  // Both trees lie under the current user's hive, so the tests need no administrator rights and
  // the result does not depend on a runtime installed on the machine.
  void SetUp() override {
    // Process number and milliseconds since start-up keep test processes running side by side out
    // of each other's keys and folders.
    std::wstring unique =
        std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
    tree_ = L"Software\\BramilTests\\runtime-" + unique;
    machine_ = create_key(HKEY_CURRENT_USER, tree_ + L"\\machine");
    user_ = create_key(HKEY_CURRENT_USER, tree_ + L"\\user");
    wchar_t temporary[MAX_PATH + 1];
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, temporary), 0U);
    // GetTempPathW ends its result with a backslash, so none is added here.
    installs_ = std::wstring(temporary) + L"bramil-runtime-" + unique;
    ASSERT_TRUE(CreateDirectoryW(installs_.c_str(), nullptr));
  }

  // The handles are closed before the tree that holds their keys is deleted.
  void TearDown() override {
    RegCloseKey(machine_);
    RegCloseKey(user_);
    RegDeleteTreeW(HKEY_CURRENT_USER, tree_.c_str());
    // pFrom is a list closed by an empty string, so the path needs two null characters: this one
    // and the one c_str() supplies.
    std::wstring from = installs_ + L'\0';
    SHFILEOPSTRUCTW remove{};
    remove.wFunc = FO_DELETE;
    remove.pFrom = from.c_str();
    // Without this flag a prompt could hold up an unattended run.
    remove.fFlags = FOF_NO_UI;
    SHFileOperationW(&remove);
  }

  // Opens the key if it exists, and otherwise creates it with the parents it lacks. The caller
  // closes the handle. A failure is recorded in the test and leaves the handle null.
  static HKEY create_key(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    EXPECT_TRUE(succeeded(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, test_key_access,
                                          nullptr, &key, nullptr)));
    return key;
  }

  // A runtime folder named after `version`, with the DLL or without.
  std::wstring install(const std::wstring& name, const std::wstring& version, bool with_library) {
    // CreateDirectoryW makes one level at a time, hence a call per folder. Name "0" and version
    // 120.0.2210.91 give installs_\0\120.0.2210.91.
    std::wstring folder = installs_ + L"\\" + name;
    CreateDirectoryW(folder.c_str(), nullptr);
    folder += L"\\" + version;
    CreateDirectoryW(folder.c_str(), nullptr);
    if (with_library) {
      std::wstring path = folder + L"\\EBWebView";
      CreateDirectoryW(path.c_str(), nullptr);
      path += L"\\x64";
      CreateDirectoryW(path.c_str(), nullptr);
      path += L"\\EmbeddedBrowserWebView.dll";
      // An empty file is enough for these cases: the search reports the path and the tests never
      // load the library.
      HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
      EXPECT_NE(file, INVALID_HANDLE_VALUE);
      // Opened without sharing, the file could not be deleted in TearDown while this handle stayed
      // open.
      CloseHandle(file);
    }
    return folder;
  }

  // Spells out the layout that install() creates, so the expected path does not come from the code
  // under test.
  static std::wstring library_of(const std::wstring& folder) {
    return folder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
  }

  // Writes what the updater would leave for one channel. A second record for the same root and
  // channel replaces the first.
  static void record(HKEY root, const wchar_t* channel, const std::wstring& folder) {
    HKEY key =
        create_key(root, std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + channel);
    // The size is in bytes and includes the closing null: the 21 characters of
    // "relative\121.0.2277.4" take (21 + 1) * 2 = 44.
    auto bytes = static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t));
    EXPECT_TRUE(succeeded(RegSetValueExW(key, L"EBWebView", 0, REG_SZ,
                                         reinterpret_cast<const BYTE*>(folder.c_str()), bytes)));
    RegCloseKey(key);
  }

  // The order of the roots is the order of preference, machine before user.
  std::optional<std::wstring> search() {
    const HKEY roots[] = {machine_, user_};
    return find_installed_runtime(roots);
  }

  std::wstring tree_;
  std::wstring installs_;
  // Opened by SetUp and closed by TearDown; tests borrow the handles.
  HKEY machine_ = nullptr;
  HKEY user_ = nullptr;
};

enum class Hive { machine, user };

// One runtime the updater recorded: installed in a folder of that version,
// with its library or without, or recorded at a relative path.
struct Recorded {
  Hive hive;
  const wchar_t* channel;
  const wchar_t* version;
  // Has no effect on a relative entry, for which nothing is installed.
  bool with_library = true;
  bool relative = false;
};

// One row: the entries to record, in order, and which of them the search must return. No index
// means that nothing may be found.
struct SearchCase {
  const char* name;
  std::vector<Recorded> recorded;
  // The index of the one found, in `recorded`.
  std::optional<std::size_t> found;
};

// GoogleTest finds this through the row's namespace and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const SearchCase& row, std::ostream* out) { *out << row.name; }

class RuntimeSearchCases : public RuntimeSearch,
                           public ::testing::WithParamInterface<SearchCase> {};

TEST_P(RuntimeSearchCases, finds_the_first_usable_runtime_by_channel_then_hive) {
  // Kept in step with `recorded`, so that the index in `found` picks the folder of that entry.
  std::vector<std::wstring> folders;
  for (const auto& entry : GetParam().recorded) {
    // The entry's position names its parent folder, so two entries of one version would still get
    // separate installations. A relative entry is recorded without creating anything.
    auto folder = entry.relative
                      ? std::wstring(L"relative\\") + entry.version
                      : install(std::to_wstring(folders.size()), entry.version, entry.with_library);
    record(entry.hive == Hive::machine ? machine_ : user_, entry.channel, folder);
    folders.push_back(folder);
  }
  const auto found = GetParam().found;
  // With beta at index 0 and stable at index 1, `found` is 1 and the expected path is the library
  // in the second folder.
  EXPECT_EQ(search(), found ? std::optional(library_of(folders[*found])) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuntimeSearchCases,
    ::testing::Values(SearchCase{"nothing_recorded_finds_no_runtime", {}, std::nullopt},
                      SearchCase{"a_runtime_installed_for_the_user_only_is_found",
                                 {{Hive::user, stable, L"120.0.2210.91"}},
                                 0},
                      SearchCase{"the_machine_wide_runtime_wins_over_the_users",
                                 {{Hive::machine, stable, L"119.0.2151.97"},
                                  {Hive::user, stable, L"120.0.2210.91"}},
                                 0},
                      SearchCase{"the_stable_channel_wins_over_a_preview_channel",
                                 {{Hive::machine, beta, L"121.0.2277.4"},
                                  {Hive::user, stable, L"120.0.2210.91"}},
                                 1},
                      SearchCase{"unusable_entries_are_passed_over_for_the_next_channel",
                                 {{Hive::machine, stable, L"85.0.564.70"},
                                  {Hive::user, stable, L"120.0.2210.91", false},
                                  {Hive::machine, beta, L"121.0.2277.4", true, true},
                                  {Hive::user, canary, L"122.0.2330.0"}},
                                 3}),
    [](const auto& row) { return std::string(row.param.name); });

// The process number in the identifier keeps the folder apart from those of other test processes.
TEST(UserDataFolder, folder_is_made_under_local_application_data) {
  std::string identifier = "fr.verdalis.bramil.test-" + std::to_string(GetCurrentProcessId());
  auto [folder, failure] = prepare_user_data_folder(identifier);
  ASSERT_FALSE(failure) << failure->detail;
  PWSTR local = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)));
  EXPECT_EQ(folder, std::wstring(local) + L"\\" + os::win32::widen_lossy(identifier));
  // The shell allocates this string and the caller must free it, once the comparison is done with
  // it.
  CoTaskMemFree(local);
  DWORD attributes = GetFileAttributesW(folder.c_str());
  // Checked apart from the directory bit, because INVALID_FILE_ATTRIBUTES has all bits set and
  // would pass the next test too.
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  // A second start finds it there.
  EXPECT_FALSE(prepare_user_data_folder(identifier).second);
  // RemoveDirectoryW takes away an empty folder only.
  RemoveDirectoryW(folder.c_str());
}

TEST(UserDataFolder, a_file_in_the_way_is_reported) {
  std::string identifier = "fr.verdalis.bramil.file-" + std::to_string(GetCurrentProcessId());
  PWSTR local = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)));
  std::wstring path = std::wstring(local) + L"\\" + os::win32::widen_lossy(identifier);
  CoTaskMemFree(local);
  // CREATE_NEW fails if the name is already in use, so the obstacle is known to be this test's own
  // file.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  auto [folder, failure] = prepare_user_data_folder(identifier);
  // Deleted before the assertions, since a failing ASSERT leaves the test at once and would leave
  // the file behind.
  DeleteFileW(path.c_str());
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, HostFailure::data_folder_not_created);
  // The system error 80 is 0x50; wrapped as an HRESULT it becomes 0x80070000 + 0x50.
  EXPECT_EQ(failure->code, "HRESULT 0x80070050") << "ERROR_FILE_EXISTS";
  EXPECT_EQ(failure->subject, os::win32::narrow_lossy(path));
}

}  // namespace
}  // namespace bramil::host::win32
