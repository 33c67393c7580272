/*
 * Runs the readiness watch against a simulated port, clock and window, and checks that it ends in
 * a single request: the service's page once a probe connects, or the failure mark once a probe
 * fails past sixty seconds. Time is simulated, so a row fixes the instant of the request to the
 * millisecond and the number of probes before it. A separate test checks how an address and port
 * become the page's URL.
 */
#include "supervision/disponibilite.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "fakes.hpp"

namespace bramil::supervision::testing {

// Table rows, outside the anonymous namespace so that PrintTo finds them.
struct WatchCase {
  const char* name;
  // Empty means that the port never opens; otherwise a probe succeeds when it begins at this
  // instant or later.
  std::optional<milliseconds> port_open_from;
  std::vector<milliseconds> probe_durations;
  milliseconds probe_cost;
  WindowRequest request;
  std::size_t probes;
};

namespace {

using Kind = WindowRequest::Kind;

class ReadinessWatch : public ::testing::TestWithParam<WatchCase> {};

TEST_P(ReadinessWatch, hands_over_or_gives_up_after_sixty_seconds) {
  const auto& given = GetParam();
  // What the window answers must change nothing, so each row runs twice with a fresh Rig and the
  // same expectations.
  for (const bool window_accepts : {true, false}) {
    SCOPED_TRACE(window_accepts ? "window accepts requests" : "window refuses requests");
    Rig rig;
    rig.window.accepts = window_accepts;
    rig.system.port_open_from = given.port_open_from;
    rig.system.probe_durations = given.probe_durations;
    rig.system.probe_cost = given.probe_cost;

    veiller_disponibilite(rig.system, rig.clock, rig.window);

    EXPECT_EQ(rig.window.requests(), std::vector<WindowRequest>{given.request})
        << "exactly one request, never retried";
    // This has to stop the test on a mismatch: front() needs at least one probe, and a pause is
    // expected between two probes but not after the last.
    ASSERT_EQ(rig.system.probes().size(), given.probes);
    EXPECT_EQ(rig.system.probes().front(), 0ms) << "no sleep before the first probe";
    EXPECT_EQ(rig.clock.sleeps().size(), given.probes - 1);
    EXPECT_TRUE(std::all_of(rig.clock.sleeps().begin(), rig.clock.sleeps().end(),
                            [](auto pause) { return pause == 300ms; }));
  }
}

const std::string url(url_service);
const std::string mark(marque_echec);

// The limit is tested after a failed probe and must be exceeded, not just reached. Free probes
// begin every 300ms: the one at 60000ms is not past the limit, so the 202nd, at 201 x 300 =
// 60300ms, gives up. Probes of 300ms make a cycle of 600ms, and the 101st runs from 60000ms to
// 60300ms. A port opening at 60200ms is still caught by the probe at 60300ms; one opening at
// 60400ms is too late.
INSTANTIATE_TEST_SUITE_P(
    Timing, ReadinessWatch,
    ::testing::Values(WatchCase{"service_answering_at_once_is_shown_at_once",
                                0ms,
                                {},
                                0ms,
                                {Kind::navigate, url, 0ms},
                                1},
                      WatchCase{"refused_probes_give_up_at_the_first_failure_past_sixty_seconds",
                                std::nullopt,
                                {},
                                0ms,
                                {Kind::evaluate, mark, 60300ms},
                                202},
                      WatchCase{"probes_that_wait_out_their_limit_give_up_the_same_way",
                                std::nullopt,
                                {},
                                300ms,
                                {Kind::evaluate, mark, 60300ms},
                                101},
                      WatchCase{"exactly_sixty_seconds_sleeps_and_probes_once_more",
                                std::nullopt,
                                {60000ms},
                                0ms,
                                {Kind::evaluate, mark, 60300ms},
                                2},
                      WatchCase{"just_past_sixty_seconds_gives_up_without_sleeping",
                                std::nullopt,
                                {60001ms},
                                0ms,
                                {Kind::evaluate, mark, 60001ms},
                                1},
                      WatchCase{"service_answering_in_a_cycle_begun_after_sixty_seconds_is_shown",
                                60200ms,
                                {},
                                0ms,
                                {Kind::navigate, url, 60300ms},
                                202},
                      WatchCase{"service_answering_after_the_mark_is_never_shown",
                                60400ms,
                                {},
                                0ms,
                                {Kind::evaluate, mark, 60300ms},
                                202}),
    [](const auto& test) { return std::string(test.param.name); });

// The page the window is sent to is written from the address probed, so
// that the two cannot disagree.
TEST(PageRacine, names_the_probed_endpoint_s_root_over_http) {
  // The highest byte of the address is written first, so 0x0A000001 reads 10.0.0.1. The port is
  // written even when it is 80, the default for http, or 0.
  EXPECT_EQ(url_service, "http://127.0.0.1:8765/");
  EXPECT_EQ(PageRacine({0xFFFFFFFF, 65535}).texte(), "http://255.255.255.255:65535/");
  EXPECT_EQ(PageRacine({0x0A000001, 80}).texte(), "http://10.0.0.1:80/");
  EXPECT_EQ(PageRacine({0, 0}).texte(), "http://0.0.0.0:0/");
}

}  // namespace
}  // namespace bramil::supervision::testing
