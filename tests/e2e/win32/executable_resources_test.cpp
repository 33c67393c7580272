// The resources of the built launcher, read back through the Win32 calls
// that Explorer and the loader use.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/win32/com.hpp"
#include "host/win32/icon.hpp"
#include "manifest_values.hpp"
#include "resource_paths.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Binary mode matters because a PNG's signature holds 0x0d 0x0a and 0x1a, which text mode on
// Windows would translate or take for the end of the file. A file that can't be opened records a
// failure and comes back empty, so the comparison that uses it fails as well.
Bytes file_bytes(const wchar_t* path) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  EXPECT_TRUE(file) << "cannot read a source file";
  // The streambuf iterators take each byte as it stands; formatted istream iterators would drop
  // those that look like white space.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The launcher mapped for its resources only; its code never runs.
class LauncherResources : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests can use the module
  // without checking it again.
  void SetUp() override {
    module_ = LoadLibraryExW(bramil::test_paths::launcher, nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "error " << GetLastError();
  }
  void TearDown() override { FreeLibrary(module_); }

  // Gives the resource's bytes as a copy, which stays valid after TearDown unmaps the module. A
  // resource that is absent and one that can't be locked both come back as nullopt, so callers
  // assert on the result before using it.
  std::optional<Bytes> resource(const wchar_t* type, int id) const {
    HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) {
      return std::nullopt;
    }
    HGLOBAL loaded = LoadResource(module_, found);
    const auto* data = static_cast<const std::uint8_t*>(LockResource(loaded));
    if (data == nullptr) {
      return std::nullopt;
    }
    return Bytes(data, data + SizeofResource(module_, found));
  }

  // Null until SetUp has mapped the launcher. resource() reads through it, and the window icon
  // test hands it directly to the launcher's own icon reader.
  HMODULE module_ = nullptr;
};

// Fields are copied out with memcpy because they need not be aligned for T: the 32-bit size of the
// first group entry lies at 6 + 8 = 14. A read past the end records a failure and gives zero, so a
// truncated block fails the test without touching foreign memory.
template <class T>
T read(const Bytes& bytes, std::size_t at) {
  T value{};
  EXPECT_LE(at + sizeof value, bytes.size());
  // The expectation above doesn't stop the function, and a fatal assertion can't be used in one
  // that returns a value, so the bounds are tested again before the copy.
  if (at + sizeof value <= bytes.size()) {
    std::memcpy(&value, bytes.data() + at, sizeof value);
  }
  return value;
}

// One image of an icon group (GRPICONDIRENTRY, 14 bytes).
struct GroupEntry {
  unsigned width;  // 0 stands for 256
  unsigned height;
  unsigned bit_count;
  // Size of the image that `id` names, compared later with the size of that resource.
  std::uint32_t bytes;
  // Number of the RT_ICON resource with the image. An .ico file has a 32-bit file offset in this
  // place, which makes its entries 16 bytes long instead of 14.
  int id;
};

// Keeps the order of the group, which the tests rely on to match entries with sides and with the
// images of the .ico file.
std::vector<GroupEntry> group_entries(const Bytes& group) {
  std::vector<GroupEntry> entries;
  auto count = read<std::uint16_t>(group, 4);
  for (std::size_t index = 0; index < count; ++index) {
    // Six bytes of header come first, the last two being the count read above. Entry 2 thus starts
    // at 6 + 28 = 34, with its bit count at 40, its size at 42 and its id at 46.
    std::size_t at = 6 + 14 * index;
    entries.push_back({read<std::uint8_t>(group, at), read<std::uint8_t>(group, at + 1),
                       read<std::uint16_t>(group, at + 6), read<std::uint32_t>(group, at + 8),
                       read<std::uint16_t>(group, at + 12)});
  }
  return entries;
}

// The image data of entry `index` of an .ico file.
Bytes ico_image(const Bytes& ico, std::size_t index) {
  // Entry 1 starts at 22, so its size is read at 30 and the position of its image, counted from
  // the start of the file, at 34.
  std::size_t at = 6 + 16 * index;
  auto size = read<std::uint32_t>(ico, at + 8);
  auto offset = read<std::uint32_t>(ico, at + 12);
  return {ico.begin() + offset, ico.begin() + offset + size};
}

// Follows the group to its images by the ids it lists, then compares each image with the one at
// the same index in the source file, so a change of order fails as surely as a change of content.
TEST_F(LauncherResources, main_icon_group_holds_the_six_png_images_of_the_icon_file) {
  auto group = resource(RT_GROUP_ICON, 32512);
  ASSERT_TRUE(group);
  EXPECT_EQ(read<std::uint16_t>(*group, 0), 0);  // reserved
  EXPECT_EQ(read<std::uint16_t>(*group, 2), 1);  // icons, not cursors
  auto entries = group_entries(*group);
  // Fatal because the loop indexes `sides` by entry, and a seventh entry would read past its end.
  ASSERT_EQ(entries.size(), 6U);

  const unsigned sides[] = {16, 24, 32, 48, 64, 256};
  const Bytes ico = file_bytes(bramil::test_paths::main_icon);
  const Bytes png_signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const auto& entry = entries[index];
    SCOPED_TRACE(sides[index]);
    // A side takes one byte in the group, so 256 can't be written and appears as 0.
    EXPECT_EQ(entry.width == 0 ? 256U : entry.width, sides[index]);
    EXPECT_EQ(entry.height == 0 ? 256U : entry.height, sides[index]);
    EXPECT_EQ(entry.bit_count, 32U);
    auto image = resource(RT_ICON, entry.id);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), entry.bytes);
    // std::equal takes as many bytes from the image as the signature has, so an image under 8
    // bytes has to stop the test here.
    ASSERT_GE(image->size(), png_signature.size());
    EXPECT_TRUE(std::equal(png_signature.begin(), png_signature.end(), image->begin()));
    EXPECT_EQ(*image, ico_image(ico, index));
  }
}

TEST_F(LauncherResources, largest_icon_image_is_the_mascot_byte_for_byte) {
  auto group = resource(RT_GROUP_ICON, 32512);
  ASSERT_TRUE(group);
  auto entries = group_entries(*group);
  ASSERT_EQ(entries.size(), 6U);
  // The last entry is the largest as long as the group keeps the ascending order that the test
  // above checks. The size assertion also keeps back() away from an empty list.
  auto largest = resource(RT_ICON, entries.back().id);
  ASSERT_TRUE(largest);
  EXPECT_EQ(*largest, file_bytes(bramil::test_paths::mascot));
}

TEST_F(LauncherResources, default_window_icon_is_read_from_the_main_icon) {
  // No size is asked for, 0 by 0, and the icon is expected to come back at 32 by 32 although the
  // group holds larger images.
  auto icon = bramil::host::win32::read_icon_resource(module_, 32512, 0, 0);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 32U);
  EXPECT_EQ(icon->height, 32U);
  // Four bytes a pixel make 4096 in all; fatal because the checks below index into them.
  ASSERT_EQ(icon->rgba.size(), 32U * 32U * 4U);
  // The mascot's tile leaves its corners fully transparent and its middle opaque.
  EXPECT_EQ(icon->rgba[3], 0);
  // Row 16, column 16 is pixel 528, and its alpha is the fourth of its bytes: 528 * 4 + 3 = 2115.
  EXPECT_EQ(icon->rgba[(16 * 32 + 16) * 4 + 3], 0xff);
}

TEST_F(LauncherResources, application_manifest_asks_for_common_controls_6) {
  auto manifest = resource(RT_MANIFEST, 1);
  ASSERT_TRUE(manifest);
  std::string text(manifest->begin(), manifest->end());
  auto start = text.find("<dependentAssembly>");
  ASSERT_NE(start, std::string::npos);
  auto end = text.find("</dependentAssembly>", start);
  ASSERT_NE(end, std::string::npos);
  // The search is confined to this one element, so an attribute found elsewhere in the manifest,
  // such as in the launcher's own identity, can't satisfy the checks.
  std::string dependency = text.substr(start, end - start);
  // Each attribute is looked for by itself, so their order and the line breaks between them are
  // free.
  for (const char* attribute :
       {R"(type="win32")", R"(name="Microsoft.Windows.Common-Controls")", R"(version="6.0.0.0")",
        R"(processorArchitecture="*")", R"(language="*")"}) {
    EXPECT_NE(dependency.find(attribute), std::string::npos) << attribute;
  }
  EXPECT_EQ(text.find("<dependentAssembly>", end), std::string::npos) << "one dependency only";
}

// Windows 10 and 11 share one identifier; an older one would bring back the
// behaviour Windows keeps for programs written before them.
TEST_F(LauncherResources, application_manifest_declares_windows_10_and_11_alone) {
  auto manifest = resource(RT_MANIFEST, 1);
  ASSERT_TRUE(manifest);
  std::string text(manifest->begin(), manifest->end());
  auto start = text.find(R"(<compatibility xmlns="urn:schemas-microsoft-com:compatibility.v1">)");
  ASSERT_NE(start, std::string::npos);
  auto end = text.find("</compatibility>", start);
  ASSERT_NE(end, std::string::npos);
  std::string compatibility = text.substr(start, end - start);
  std::vector<std::string> identifiers;
  const std::string_view tag = R"(<supportedOS Id=")";
  // Collects the identifiers in the order they are written; stepping one character past a match is
  // enough to find the next.
  for (auto at = compatibility.find(tag); at != std::string::npos;
       at = compatibility.find(tag, at + 1)) {
    auto first = at + tag.size();
    identifiers.push_back(compatibility.substr(first, compatibility.find('"', first) - first));
  }
  // Comparing the whole list makes an additional, repeated or missing identifier fail.
  EXPECT_EQ(identifiers, std::vector<std::string>{"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"});
}

// Paths past MAX_PATH where the system allows them.
TEST_F(LauncherResources, application_manifest_is_aware_of_long_paths) {
  auto manifest = resource(RT_MANIFEST, 1);
  ASSERT_TRUE(manifest);
  std::string text(manifest->begin(), manifest->end());
  EXPECT_NE(text.find(R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/)"
                      R"(WindowsSettings">true</longPathAware>)"),
            std::string::npos);
}

// Loads the version block once and reads it in two ways: VerQueryValueW looks up values by a known
// path, while children() walks the raw blocks to show what else is there, which a lookup by name
// can't tell.
class LauncherVersion : public ::testing::Test {
 protected:
  void SetUp() override {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(bramil::test_paths::launcher, &ignored);
    ASSERT_NE(size, 0U);
    data_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(bramil::test_paths::launcher, 0, size, data_.data()));
  }

  // The pointer found lies inside data_, and the text is copied up to its terminating zero.
  std::optional<std::wstring> string_value(const std::wstring& path) {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data_.data(), path.c_str(), &value, &length) || value == nullptr) {
      return std::nullopt;
    }
    return std::wstring(static_cast<const wchar_t*>(value));
  }

  // The child blocks (key, offset) of the block at `at` in the raw version
  // data: length, value length, type, key, padding, value, padding, children.
  [[nodiscard]] std::vector<std::pair<std::wstring, std::size_t>> children(std::size_t at) const {
    // Rounds up to a multiple of four: 38 becomes 40, and 40 stays. Offsets count from the start
    // of the data, not of the block.
    auto align = [](std::size_t offset) { return (offset + 3) & ~std::size_t{3}; };
    auto length = read<std::uint16_t>(data_, at);
    auto value_length = read<std::uint16_t>(data_, at + 2);
    bool text = read<std::uint16_t>(data_, at + 4) == 1;
    std::size_t cursor = align(at + 6 + (key_at(at + 6).size() + 1) * sizeof(wchar_t));
    // The value length counts characters in a text block and bytes in a binary one. For the root,
    // the key "VS_VERSION_INFO" ends at 38, its value starts at 40, and 52 bytes of fixed data put
    // the first child at 92.
    cursor = align(cursor + (text ? value_length * sizeof(wchar_t) : value_length));
    std::vector<std::pair<std::wstring, std::size_t>> found;
    while (cursor < at + length) {
      found.emplace_back(key_at(cursor + 6), cursor);
      auto child_length = read<std::uint16_t>(data_, cursor);
      // A zero length would leave the cursor where it is and the loop without end.
      if (child_length == 0) {
        break;
      }
      // A block's length leaves out the padding after it, so the next sibling starts at the
      // following multiple of four.
      cursor = align(cursor + child_length);
    }
    return found;
  }

  [[nodiscard]] std::vector<std::wstring> child_keys(std::size_t at) const {
    std::vector<std::wstring> keys;
    for (const auto& [key, offset] : children(at)) {
      keys.push_back(key);
    }
    return keys;
  }

  // Gives the first child with exactly this key. Without one it gives the size of the data, which
  // no block can start at; callers test for that before using the offset.
  [[nodiscard]] std::size_t child_offset(std::size_t at, std::wstring_view key) const {
    for (const auto& [child_key, offset] : children(at)) {
      if (child_key == key) {
        return offset;
      }
    }
    return data_.size();
  }

  [[nodiscard]] std::wstring key_at(std::size_t at) const {
    std::wstring key;
    // A read beyond the data gives zero, so a key without a terminator ends the loop with a
    // recorded failure.
    for (auto c = read<std::uint16_t>(data_, at); c != 0 && at < data_.size();
         c = read<std::uint16_t>(data_, at)) {
      key += static_cast<wchar_t>(c);
      at += 2;
    }
    return key;
  }

  Bytes data_;
};

// The manifest's "major.minor.patch", as the four numbers of a fixed
// version: the fourth is always 0.
std::vector<WORD> numbers_of(std::wstring_view version) {
  std::vector<WORD> numbers;
  // For "1.4.2" the parts start at 0, 2 and 4; the last ends at the text's size, 5, and a start of
  // 6 ends the loop.
  for (std::size_t start = 0; start <= version.size();) {
    auto end = std::min(version.find(L'.', start), version.size());
    numbers.push_back(
        static_cast<WORD>(std::stoi(std::wstring(version.substr(start, end - start)))));
    start = end + 1;
  }
  // Turns 1, 4, 2 into 1, 4, 2, 0.
  numbers.resize(4, 0);
  return numbers;
}

TEST_F(LauncherVersion, fixed_part_is_the_manifest_version_of_a_windows_application) {
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(data_.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_EQ(length, sizeof *fixed);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDU);
  auto version = numbers_of(bramil::test_manifest::version);
  ASSERT_EQ(version.size(), 4U) << "major.minor.patch";
  // MAKELONG takes the low word first, so 1.4.2 gives 0x00010004 here and 0x00020000 in the lower
  // half.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(version[1], version[0]));
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(version[3], version[2]));
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  const DWORD application = VFT_APP;
  const DWORD windows_nt_32 = VOS_NT_WINDOWS32;
  EXPECT_EQ(fixed->dwFileType, application);
  EXPECT_EQ(fixed->dwFileOS, windows_nt_32);
}

TEST_F(LauncherVersion, translation_is_language_neutral_unicode) {
  WORD* translation = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(data_.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  ASSERT_EQ(length, 4U) << "one language and code page pair";
  // Language first, then code page. The same pair in hexadecimal, 000004b0, is the key of the
  // string table checked below.
  EXPECT_EQ(translation[0], 0x0000);
  EXPECT_EQ(translation[1], 0x04B0);
}

TEST_F(LauncherVersion, one_string_table_holds_the_identity) {
  std::size_t string_file_info = child_offset(0, L"StringFileInfo");
  ASSERT_LT(string_file_info, data_.size());
  EXPECT_EQ(child_keys(string_file_info), std::vector<std::wstring>{L"000004b0"});

  struct Entry {
    const wchar_t* name;
    const wchar_t* value;
  };
  namespace m = bramil::test_manifest;
  const Entry entries[] = {
      {L"CompanyName", m::company_name}, {L"FileDescription", m::product_name},
      {L"FileVersion", m::version},      {L"LegalCopyright", m::copyright},
      {L"ProductName", m::product_name}, {L"ProductVersion", m::version},
  };
  // A name that is absent gives nullopt, which equals no text, so it fails the comparison without
  // ending the loop.
  for (const auto& entry : entries) {
    SCOPED_TRACE(bramil::os::win32::narrow_lossy(entry.name));
    EXPECT_EQ(string_value(std::wstring(L"\\StringFileInfo\\000004b0\\") + entry.name),
              entry.value);
  }
  std::size_t table = child_offset(string_file_info, L"000004b0");
  ASSERT_LT(table, data_.size());
  // With each expected name found above, an equal count leaves no room for another.
  EXPECT_EQ(child_keys(table).size(), std::size(entries)) << "nothing else in the table";
}

}  // namespace
