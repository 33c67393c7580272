// The test program's entry. Besides running the tests, it plays the launcher
// when a test starts a copy of it with one of these first arguments, so that
// "the launcher's own directory" can be any directory a test chooses:
//   --start PROGRAM [ARGUMENT...]  start PROGRAM as the launcher would, in
//                                  the working directory, and wait for it
//   --locate                       print the backend script found, or "none"
//   --executable-path              print this program's own path
//   --fail-fast REPORT             end by fail-fast with REPORT
#include <gtest/gtest.h>
#include <windows.h>
// shellapi.h builds on the declarations of windows.h.
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "os/thread.hpp"
#include "os/win32/folder_trust.hpp"
#include "os/win32/paths.hpp"
#include "os/win32/process.hpp"
#include "os/win32/text.hpp"
#include "supervision/localisation.hpp"

namespace {

void print_line(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

int start_and_wait(const std::vector<std::wstring>& words) {
  std::vector<std::string> arguments;
  for (std::size_t i = 2; i < words.size(); ++i) {
    arguments.push_back(*bramil::os::win32::narrow(words[i]));
  }
  wchar_t directory[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, directory);
  bramil::os::win32::SystemProcessLauncher launcher;
  auto process = launcher.start({.program = *bramil::os::win32::narrow(words[1]),
                                 .arguments = arguments,
                                 .working_directory = *bramil::os::win32::narrow(directory),
                                 .environment_overrides = {}});
  if (!process) {
    std::fprintf(stderr, "%s\n", process.error().description.c_str());
    return 3;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((*process)->query_exit() == bramil::os::ExitState::running &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

void report_exit_handler() { std::fputs("exit handler ran\n", stderr); }

}  // namespace

int main(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  const std::vector<std::wstring> words(wide + 1, wide + count);
  LocalFree(wide);

  if (!words.empty() && words[0] == L"--start" && words.size() >= 2) {
    return start_and_wait(words);
  }
  if (!words.empty() && words[0] == L"--locate") {
    bramil::os::win32::SystemPaths paths;
    bramil::os::win32::SystemFolderTrust trust;
    const auto script = bramil::supervision::localiser_script(paths, trust);
    print_line(script ? script->chemin : "none");
    return 0;
  }
  if (!words.empty() && words[0] == L"--executable-path") {
    print_line(bramil::os::win32::SystemPaths().executable_path().value_or("none"));
    return 0;
  }
  if (words.size() == 2 && words[0] == L"--fail-fast") {
    std::atexit(report_exit_handler);
    bramil::os::fail_fast(*bramil::os::win32::narrow(words[1]));
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
