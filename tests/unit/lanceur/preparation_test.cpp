// The set-up step refusing to go on: a main window the host cannot make
// leaves no backend slot and starts no supervisor thread.
#include "preparation.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/host.hpp"
#include "supervision/emplacement.hpp"

namespace bramil {
namespace {

class HoteSansFenetre final : public host::Host {
 public:
  HoteSansFenetre() : Host(host::AppContext{}, {}) {}

  Expected<host::Window, host::HostError> create_window(
      const host::WindowDescription& description) override {
    demandees.push_back(description.label);
    return Unexpected{host::HostError{"no engine to show it"}};
  }

  std::vector<std::string> demandees;

 protected:
  [[nodiscard]] bool handed_to_running_instance() const override { return false; }
  int run_loop() override { return 0; }
  void quit_loop() override {}
  void loop_ended() override {}
};

std::ptrdiff_t fils_du_processus() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                       std::filesystem::directory_iterator());
}

TEST(Preparation, a_main_window_the_host_cannot_make_is_the_steps_error_and_nothing_starts) {
  auto hote = std::make_shared<HoteSansFenetre>();
  host::AppHandle app(hote);
  const auto avant = fils_du_processus();

  const auto echec = preparer(app);

  ASSERT_TRUE(echec);
  EXPECT_EQ(echec->description, "no engine to show it");
  EXPECT_EQ(hote->demandees, std::vector<std::string>{"principale"});
  EXPECT_EQ(app.state().find<supervision::EmplacementService>(), nullptr);
  EXPECT_EQ(fils_du_processus(), avant) << "a supervisor thread was started";
}

}  // namespace
}  // namespace bramil
