// The set-up step refusing to go on: a main window the host cannot make
// leaves no backend slot, starts no supervisor thread, and gives the report
// the process ends with, in French whatever the host's own detail says.
#include "preparation.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/host.hpp"
#include "supervision/emplacement.hpp"

namespace bramil {
namespace {

class HoteSansFenetre final : public host::Host {
 public:
  explicit HoteSansFenetre(host::HostError echec)
      : Host(host::AppContext{}, {}), echec_(std::move(echec)) {}

  Expected<host::Window, host::HostError> create_window(
      const host::WindowDescription& description) override {
    demandees.push_back(description.label);
    return Unexpected{echec_};
  }

  std::vector<std::string> demandees;

 protected:
  int run_loop() override { return 0; }
  void quit_loop() override {}
  void loop_ended() override {}

 private:
  host::HostError echec_;
};

std::ptrdiff_t fils_du_processus() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                       std::filesystem::directory_iterator());
}

struct Cas {
  host::HostError echec;
  std::string rapport;
};

class Preparation : public ::testing::TestWithParam<Cas> {};

TEST_P(Preparation, a_main_window_the_host_cannot_make_is_reported_in_french_and_nothing_starts) {
  auto hote = std::make_shared<HoteSansFenetre>(GetParam().echec);
  host::AppHandle app(hote);
  const auto avant = fils_du_processus();

  const auto echec = preparer(app);

  ASSERT_TRUE(echec);
  EXPECT_EQ(echec->report, GetParam().rapport);
  EXPECT_EQ(hote->demandees, std::vector<std::string>{"principale"});
  EXPECT_EQ(app.state().find<supervision::EmplacementService>(), nullptr);
  EXPECT_EQ(fils_du_processus(), avant) << "a supervisor thread was started";
}

using host::HostFailure;

// The English detail never reaches the report; the system's code and what
// the failure names do, in their place.
INSTANTIATE_TEST_SUITE_P(
    , Preparation,
    ::testing::Values(
        Cas{{HostFailure::no_display, "gtk_init_check failed", "", ""},
            "Bramil: l'étape de préparation a échoué: aucun écran n'a pu être ouvert"},
        Cas{{HostFailure::window_not_created, "CreateWindowExW failed", "", "HRESULT 0x80070578"},
            "Bramil: l'étape de préparation a échoué: la fenêtre n'a pas pu être créée "
            "(HRESULT 0x80070578)"},
        Cas{{HostFailure::window_label_taken, "a window labelled \"principale\" is already open",
             "principale", ""},
            "Bramil: l'étape de préparation a échoué: une fenêtre « principale » est déjà "
            "ouverte"},
        Cas{{HostFailure::loader_not_starting_engine,
             "CreateCoreWebView2EnvironmentWithOptions failed", "C:\\Bramil\\WebView2Loader.dll",
             "HRESULT 0x80070002"},
            "Bramil: l'étape de préparation a échoué: le chargeur C:\\Bramil\\WebView2Loader.dll "
            "n'a pas pu démarrer le moteur WebView2 (HRESULT 0x80070002)"}));

}  // namespace
}  // namespace bramil
