// desinstaller.exe's reading of its command line and the one it gives the
// uninstaller proper, which NSIS's start-up code reads: words at spaces,
// "/S" alone and case-sensitive, " _?=" taking the rest of the line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commande.hpp"

namespace bramil::desinstaller {
namespace {

// What a test passes in, and the exact text it expects back.
struct Line {
  std::wstring given;
  std::wstring expected;
};

// A quoted name ends at its closing quote, even with no space after it; an unquoted one ends at
// the first space or tab. Blanks before the arguments are dropped and those after them kept. A
// quote never closed takes the whole line and leaves no arguments.
TEST(DesinstallerCommand, ArgumentsFollowTheProgramsNameAsWindowsSplitsItOff) {
  const std::vector<Line> lines = {
      {LR"("C:\Users\Jo Li\Bramil\desinstaller.exe" /S)", L"/S"},
      {LR"("C:\Bramil\desinstaller.exe"/S)", L"/S"},
      {LR"(C:\Bramil\desinstaller.exe /S _?=C:\Jo Li)", LR"(/S _?=C:\Jo Li)"},
      {L"desinstaller.exe\t \t/S ", L"/S "},
      {L"desinstaller.exe", L""},
      {LR"("C:\Bramil\desinstaller.exe)", L""},
      {L"", L""},
  };
  for (const auto& [given, expected] : lines) {
    EXPECT_EQ(arguments_of(given), expected) << given;
  }
}

// A longer word that begins with "/S", a quoted one, and one after "_?=", where it is part of the
// folder, all leave the run not silent.
TEST(DesinstallerCommand, SilentOnlyWithSlashCapitalSAloneBeforeTheFolder) {
  const std::vector<std::pair<std::wstring, bool>> arguments = {
      {L"/S", true},
      {L"/NCRC /S", true},
      {L"  /S  ", true},
      {LR"(/S _?=C:\Bramil)", true},
      {L"", false},
      {L"/s", false},
      {L"/SansRaccourciBureau", false},
      {L"x/S", false},
      {LR"("/S")", false},
      {LR"("un /S dedans" /NCRC)", false},
      {LR"(_?=C:\Dossier /S)", false},
      {LR"(/NCRC _?=C:\Dossier /S)", false},
  };
  for (const auto& [given, silent] : arguments) {
    EXPECT_EQ(is_silent(given), silent) << given;
  }
}

// The 42 passed in comes out as "/Devant=42", ahead of the given arguments. The folder stays last
// and unquoted, spaces included, because it takes the rest of the line. In "a_?=b" the mark does
// not begin a word, so the uninstaller's own folder is still added.
TEST(DesinstallerCommand, TheUninstallerRunsInPlaceInTheFolderGivenOrElseItsOwn) {
  const std::wstring uninstaller = LR"(C:\Users\Jo Li\Bramil\desinstallation.exe)";
  const std::wstring folder = LR"(C:\Users\Jo Li\Bramil)";
  const std::vector<Line> lines = {
      {L"/S",
       LR"("C:\Users\Jo Li\Bramil\desinstallation.exe" /Devant=42 /S _?=C:\Users\Jo Li\Bramil)"},
      {L"", LR"("C:\Users\Jo Li\Bramil\desinstallation.exe" /Devant=42 _?=C:\Users\Jo Li\Bramil)"},
      {LR"(/S _?=D:\Autre dossier)",
       LR"("C:\Users\Jo Li\Bramil\desinstallation.exe" /Devant=42 /S _?=D:\Autre dossier)"},
      {LR"(_?=D:\Autre)", LR"("C:\Users\Jo Li\Bramil\desinstallation.exe" /Devant=42 _?=D:\Autre)"},
      {LR"(/S a_?=b)",
       LR"("C:\Users\Jo Li\Bramil\desinstallation.exe" /Devant=42 /S a_?=b _?=C:\Users\Jo Li\Bramil)"},
  };
  for (const auto& [given, expected] : lines) {
    EXPECT_EQ(uninstaller_command(uninstaller, given, folder, 42), expected) << given;
    // Cuts off the quoted program path, leaving the arguments alone.
    EXPECT_TRUE(names_folder(expected.substr(expected.find(L"/Devant")))) << given;
  }
  // The counter-case: a names_folder that always said yes would pass the loop.
  EXPECT_FALSE(names_folder(L"/S"));
}

}  // namespace
}  // namespace bramil::desinstaller
