// The lexical path grammar the backend location relies on, as one table for
// each syntax. Every implementation of os::Paths runs it: the POSIX and
// Win32 ones for real, and the supervision tests' fake, so that the fake
// cannot drift from what the launcher meets on a real system.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/paths.hpp"

namespace bramil::test::path_grammar {

enum class Syntax { windows, posix };

struct ParentCase {
  std::string_view path;
  std::optional<std::string_view> parent;
};

struct JoinCase {
  std::string_view directory;
  std::string_view name;
  std::string_view joined;
};

inline constexpr ParentCase windows_parents[] = {
    {R"(D:\a\b\c\d\e\f)", R"(D:\a\b\c\d\e)"},
    {R"(C:\Apps)", R"(C:\)"},
    {R"(C:\Apps\)", R"(C:\)"},
    {R"(C:\a\\b)", R"(C:\a)"},
    {R"(C:\)", std::nullopt},
    {"C:", std::nullopt},
    {"C:/Apps/bramil.exe", "C:/Apps"},
    {R"(C:\Mes programmes\Bramil é\bramil.exe)", R"(C:\Mes programmes\Bramil é)"},
    {R"(\\serveur\partage\dossier\bramil.exe)", R"(\\serveur\partage\dossier)"},
    {R"(\\serveur\partage\dossier)", R"(\\serveur\partage\)"},
    {R"(\\serveur\partage\)", std::nullopt},
    {R"(\\serveur\partage)", std::nullopt},
    {R"(\\?\C:\a\b)", R"(\\?\C:\a)"},
    {R"(\\?\C:\a)", R"(\\?\C:\)"},
    {R"(\\?\C:\)", std::nullopt},
    // A verbatim path takes '\' alone as its separator.
    {R"(\\?\C:\a/b)", R"(\\?\C:\)"},
    {R"(\\?\UNC\serveur\partage\dossier)", R"(\\?\UNC\serveur\partage\)"},
    {R"(\\?\UNC\serveur\partage\)", std::nullopt},
    // The prefix is read in any case, as Windows reads it.
    {R"(\\?\unc\serveur\partage\dossier)", R"(\\?\unc\serveur\partage\)"},
    {R"(relatif\nom)", "relatif"},
    {"nom", std::nullopt},
    {"", std::nullopt},
};

inline constexpr JoinCase windows_joins[] = {
    {R"(C:\Apps)", "app", R"(C:\Apps\app)"},
    {R"(C:\Apps\)", "app", R"(C:\Apps\app)"},
    {R"(C:\)", "app", R"(C:\app)"},
    {"C:/Apps/", "app", "C:/Apps/app"},
    {R"(\\serveur\partage\)", "app", R"(\\serveur\partage\app)"},
    {R"(C:\Bramil é)", "app", R"(C:\Bramil é\app)"},
    {"", "app", "app"},
};

// Each directory the parent of the one before, the last with none: the
// walk of the backend location from a deep program directory.
inline constexpr std::string_view windows_walk[] = {
    R"(D:\a\b\c\d\e\f)", R"(D:\a\b\c\d\e)", R"(D:\a\b\c\d)", R"(D:\a\b\c)",
    R"(D:\a\b)",         R"(D:\a)",         R"(D:\)",
};

inline constexpr ParentCase posix_parents[] = {
    {"/opt/bramil/bramil", "/opt/bramil"},
    {"/opt/bramil/", "/opt"},
    {"/opt//bramil//", "/opt"},
    {"/opt", "/"},
    {"//opt", "/"},
    {"/", std::nullopt},
    {"///", std::nullopt},
    {"", std::nullopt},
    {"bramil", std::nullopt},
    {"lanceur/bramil", "lanceur"},
    {"/a/b/..", "/a/b"},
    {"/opt/Bramil é/bramil", "/opt/Bramil é"},
};

inline constexpr JoinCase posix_joins[] = {
    {"/opt/bramil", "app", "/opt/bramil/app"},
    {"/opt/bramil/", "app", "/opt/bramil/app"},
    {"/", "app", "/app"},
    {"", "app", "app"},
};

inline constexpr std::string_view posix_walk[] = {
    "/a/b/c/d/e/f", "/a/b/c/d/e", "/a/b/c/d", "/a/b/c", "/a/b", "/a", "/",
};

inline void expect_follows_the_grammar(os::Paths& paths, Syntax syntax) {
  const bool windows = syntax == Syntax::windows;
  for (const auto& [path, parent] :
       windows ? std::span<const ParentCase>(windows_parents) : posix_parents) {
    const std::optional<std::string> expected =
        parent ? std::optional<std::string>(*parent) : std::nullopt;
    EXPECT_EQ(paths.parent(path), expected) << "parent of \"" << path << "\"";
  }
  for (const auto& [directory, name, joined] :
       windows ? std::span<const JoinCase>(windows_joins) : posix_joins) {
    EXPECT_EQ(paths.join(directory, name), joined)
        << "\"" << directory << "\" joined with \"" << name << "\"";
  }
  const auto walk = windows ? std::span<const std::string_view>(windows_walk) : posix_walk;
  std::vector<std::string> walked;
  for (std::optional<std::string> directory = std::string(walk.front());
       directory && walked.size() <= walk.size(); directory = paths.parent(*directory)) {
    walked.push_back(*directory);
  }
  EXPECT_EQ(walked, std::vector<std::string>(walk.begin(), walk.end()));
}

}  // namespace bramil::test::path_grammar
