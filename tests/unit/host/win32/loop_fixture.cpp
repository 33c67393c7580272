// Drives the Windows host's event loop with no window, so that its life
// cycle shows without a WebView2 runtime. Prints each event it receives.
//   loop_fixture quit   the set-up step ends the loop and leaves a thread running
//   loop_fixture fail   the set-up step reports a failure
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "host/application.hpp"

namespace {

void say(const char* line) {
  std::puts(line);
  std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  bool fail = argc > 1 && std::wstring_view(argv[1]) == L"fail";
  bramil::host::AppContext context;
  context.product_name = "Essai";
  context.identifier = "fr.verdalis.bramil.essai";
  auto instance = bramil::host::claim_instance(context);
  if (!instance || !*instance) {
    say("no instance of its own");
    return 2;
  }
  auto application = bramil::host::Application::build(
      std::move(context), std::move(**instance),
      [fail](bramil::host::AppHandle&) -> std::optional<bramil::host::SetupFailure> {
        say("setup");
        if (fail) {
          return bramil::host::SetupFailure{"Essai: raison de l'essai"};
        }
        // A thread that never ends must not keep the process alive.
        std::thread([] {
          for (;;) {
            Sleep(1000);
          }
        }).detach();
        PostQuitMessage(0);
        return std::nullopt;
      });
  if (!application) {
    say(application.error().detail.c_str());
    return 2;
  }
  application->run([](bramil::host::AppHandle&, bramil::host::Event event) {
    switch (event) {
      case bramil::host::Event::ready:
        say("ready");
        break;
      case bramil::host::Event::exit_requested:
        say("exit_requested");
        break;
      case bramil::host::Event::exit:
        say("exit");
        break;
    }
  });
}
