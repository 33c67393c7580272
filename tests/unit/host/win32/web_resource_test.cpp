// Requests on the private origin answered from the launcher's own content
// table, as the web view would receive them; no runtime involved.
#include "host/win32/web_resource.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "contenu_embarque.hpp"
#include "manifest/constants.hpp"
#include "test_paths.hpp"

namespace bramil::host::win32 {
namespace {

// Reads a whole content file as the reference for a served body. A missing file fails the test and
// gives an empty result.
std::vector<std::uint8_t> source_file(const std::wstring& name) {
  // Binary mode matters on Windows, where text mode would turn CR LF into LF and alter the bytes
  // of the image.
  std::ifstream file(std::filesystem::path(test_paths::content_directory + name), std::ios::binary);
  EXPECT_TRUE(file) << "missing source file";
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Goes through the real embedded table and policy, so the tests vary just the method and the
// address.
WebResourceAnswer request(std::wstring_view method, std::wstring_view uri) {
  return answer_web_resource(contenu_embarque::table(), manifest::content_security_policy, method,
                             uri);
}

// The policy is ASCII: widened character for character.
const std::wstring policy(manifest::content_security_policy.begin(),
                          manifest::content_security_policy.end());

// `headers` is the complete expected block, compared as a whole: an extra header or a policy on a
// file other than HTML fails the row.
struct ServedCase {
  const wchar_t* uri;
  const wchar_t* file;
  std::wstring headers;
};

// Bodies are compared with the source files on disk, not with the embedded table, so a table that
// differs from its sources is noticed. Query and fragment are dropped before the lookup:
// "index.html?reload=1" gives the same answer as "index.html".
TEST(Win32PrivateOrigin, every_file_is_served_with_its_type_and_only_html_with_the_policy) {
  // Header lines are parted by CR LF, with none after the last.
  const ServedCase cases[] = {
      {L"https://bramil.invalid/index.html", L"index.html",
       L"Content-Type: text/html\r\nContent-Security-Policy: " + policy},
      {L"https://bramil.invalid/chargement.css", L"chargement.css", L"Content-Type: text/css"},
      {L"https://bramil.invalid/bramil.png", L"bramil.png", L"Content-Type: image/png"},
      // The runtime sends no fragment, but a query may come with the path.
      {L"https://bramil.invalid/index.html?reload=1", L"index.html",
       L"Content-Type: text/html\r\nContent-Security-Policy: " + policy},
      {L"https://bramil.invalid/bramil.png#top", L"bramil.png", L"Content-Type: image/png"},
  };
  for (const auto& served : cases) {
    SCOPED_TRACE(os::win32::narrow_lossy(served.uri));
    auto answer = request(L"GET", served.uri);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.reason, L"OK");
    EXPECT_EQ(answer.headers, served.headers);
    EXPECT_EQ(answer.body, source_file(served.file));
  }
}

// What a refused request gets. The body has no field of its own because it repeats the reason
// phrase.
struct Refusal {
  int status;
  const wchar_t* reason;
  const wchar_t* headers;
};
constexpr Refusal not_found{404, L"Not Found", L"Content-Type: text/plain; charset=utf-8"};
// HTTP requires a 405 answer to name the permitted methods in Allow.
constexpr Refusal not_allowed{405, L"Method Not Allowed",
                              L"Content-Type: text/plain; charset=utf-8\r\nAllow: GET"};

struct RefusedCase {
  const wchar_t* method;
  const wchar_t* uri;
  // Refers to one of the two constants above, which outlive the table of cases.
  const Refusal& refusal;
};

// The path must match a file name exactly: case counts, "%2E" is not decoded to a dot, and "/"
// stands for no default page. The host must match as a whole, so "bramil.invalid.example" is not
// found. Methods are case-sensitive too, hence 405 for "get".
TEST(Win32PrivateOrigin, anything_else_is_refused_not_left_unanswered) {
  // The last row has neither method nor address and still expects 405, so the method is judged
  // before the address.
  const RefusedCase cases[] = {
      {L"GET", L"https://bramil.invalid/", not_found},
      {L"GET", L"https://bramil.invalid/secret.txt", not_found},
      {L"GET", L"https://bramil.invalid/chargement/index.html", not_found},
      {L"GET", L"https://bramil.invalid/INDEX.HTML", not_found},
      {L"GET", L"https://bramil.invalid/index%2Ehtml", not_found},
      {L"GET", L"https://bramil.invalid.example/index.html", not_found},
      {L"GET", L"http://127.0.0.1:8765/index.html", not_found},
      {L"POST", L"https://bramil.invalid/index.html", not_allowed},
      {L"HEAD", L"https://bramil.invalid/index.html", not_allowed},
      {L"get", L"https://bramil.invalid/index.html", not_allowed},
      // What the handler answers when the request cannot be read at all.
      {L"", L"", not_allowed},
  };
  for (const auto& [method, uri, refusal] : cases) {
    SCOPED_TRACE(os::win32::narrow_lossy(std::wstring(method) + L" " + uri));
    auto answer = request(method, uri);
    EXPECT_EQ(answer.status, refusal.status);
    EXPECT_EQ(answer.reason, refusal.reason);
    EXPECT_EQ(answer.headers, refusal.headers);
    // The body is held as bytes and the reason as wide characters; both become narrow strings to
    // be compared.
    std::string body(answer.body.begin(), answer.body.end());
    EXPECT_EQ(body, os::win32::narrow_lossy(refusal.reason));
  }
}

// Scheme and host are compared without regard to case, unlike the path, where INDEX.HTML is
// refused above.
TEST(Win32PrivateOrigin, host_name_case_does_not_matter) {
  EXPECT_EQ(request(L"GET", L"HTTPS://Bramil.Invalid/index.html").status, 200);
}

// private_path undoes private_address but keeps the leading slash. An address that stops at the
// host has no path, and "bramil.invalidx" shows that a matching beginning is not enough.
TEST(Win32PrivateOrigin, pages_are_addressed_under_the_private_origin) {
  EXPECT_EQ(private_address("index.html"), L"https://bramil.invalid/index.html");
  EXPECT_EQ(private_path(private_address("index.html")), "/index.html");
  EXPECT_EQ(private_path(L"https://bramil.invalid"), std::nullopt);
  EXPECT_EQ(private_path(L"https://bramil.invalidx/index.html"), std::nullopt);
}

// A read shorter than the chunk marks the end. A body of 2500 bytes would come as 1000, 1000 and
// 500; one of 2000 would need a third read that gives 0.
TEST(Win32PrivateOrigin, response_body_stream_gives_back_every_byte_then_ends) {
  auto body = source_file(L"bramil.png");
  auto stream = memory_stream(body);
  ASSERT_TRUE(stream);
  std::vector<std::uint8_t> read_back;
  std::uint8_t chunk[1000];
  for (;;) {
    ULONG got = 0;
    HRESULT result = stream->Read(chunk, sizeof chunk, &got);
    // SUCCEEDED also accepts S_FALSE, which a stream may return when it has fewer bytes than asked
    // for.
    ASSERT_TRUE(SUCCEEDED(result));
    read_back.insert(read_back.end(), chunk, chunk + got);
    if (got < sizeof chunk) {
      break;
    }
  }
  EXPECT_EQ(read_back, body);
}

// The vector is overwritten after the stream is made. A stream that still pointed into it would
// give back nines.
TEST(Win32PrivateOrigin, response_body_stream_is_a_copy_of_the_bytes) {
  std::vector<std::uint8_t> body = {1, 2, 3};
  auto stream = memory_stream(body);
  ASSERT_TRUE(stream);
  body.assign({9, 9, 9});
  std::uint8_t read_back[3] = {};
  ULONG got = 0;
  ASSERT_TRUE(SUCCEEDED(stream->Read(read_back, sizeof read_back, &got)));
  EXPECT_EQ(got, 3U);
  EXPECT_EQ(read_back[0], 1);
  EXPECT_EQ(read_back[2], 3);
}

}  // namespace
}  // namespace bramil::host::win32
