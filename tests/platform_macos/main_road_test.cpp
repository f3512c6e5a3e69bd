// The main road, in one process: keys typed on the host's keyboard reach the
// event taps, the dispatch worker and the input pipeline's router, and land in
// the focused application's field unless the router swallows them; the
// system's own typing reaches the field without being routed.
#include <gtest/gtest.h>

#include "desktop_session_log.h"
#include "harness.h"
#include "keyboard/hook_sidecar_dispatch.h"
#include "platform/host/apps.h"
#include "platform/host/input_routes.h"
#include "platform/host/keyboard_layout.h"
#include "platform/macos/inject/type_text.h"
#include "platform/macos/tap/tap_state.h"

using namespace quillon;
using namespace quillon::platform;
using namespace quillon::platform::macos;

namespace {

class MainRoad : public ::testing::Test {
 protected:
  quillon::testing::SessionLogCapture log_;  // this test's own session log
  void SetUp() override {
    harness::ensure_pipeline();
    ASSERT_TRUE(tap_state().taps_installed.load());
    harness::clear_routed();
    harness::set_router(keyboard::hook_sidecar_dispatch);
    host::apps_reset();
    host::keyboard_layout_select(host::kLayoutUS);
    auto r = host::handle_post_apps({"POST", "/apps", "", R"({"bundleId":"com.example.editor","name":"Editor"})"});
    ASSERT_EQ(r.status, 200);
  }
  void TearDown() override {
    harness::clear_routed();
    host::apps_reset();
  }
  nlohmann::json focused() {
    nlohmann::json state;
    host::contribute_focused(state);
    return state["focused"];
  }
  std::string typed_names() {
    harness::worker_barrier();
    std::string names;
    for (auto& r : harness::routed()) {
      if (std::holds_alternative<KeyPress>(r.event.kind) && r.event.name) names += *r.event.name;
    }
    return names;
  }
};

TEST_F(MainRoad, HelloWorldThroughTheTapsTheWorkerAndTheRouter) {
  auto r = host::handle_post_keys({"POST", "/keys", "", R"({"text":"hello world"})"});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(focused()["text"], "hello world");
  EXPECT_EQ(focused()["selection"], nlohmann::json::array({11, 11}));
  EXPECT_EQ(typed_names(), "hello world");
}

TEST_F(MainRoad, ARouterThatBlocksAKeySwallowsIt) {
  harness::set_router([](const HookEvent& e) { return e.name == std::optional<std::string>("x"); });
  ASSERT_EQ(host::handle_post_keys({"POST", "/keys", "", R"({"text":"axbX"})"}).status, 200);
  EXPECT_EQ(focused()["text"], "abX");
}

TEST_F(MainRoad, ModifiersArriveAsTheirOwnPressesAndReleases) {
  ASSERT_EQ(host::handle_post_keys({"POST", "/keys", "", R"({"text":"abc"})"}).status, 200);
  harness::clear_routed();
  harness::set_router(keyboard::hook_sidecar_dispatch);
  ASSERT_EQ(host::handle_post_keys({"POST", "/keys", "", R"({"keys":[{"key":"a","modifiers":["cmd","shift"]}]})"}).status,
            200);
  harness::worker_barrier();
  std::vector<std::string> seen;
  for (auto& r : harness::routed()) seen.push_back(harness::describe(r.event));
  EXPECT_EQ(seen, (std::vector<std::string>{"press MetaLeft", "press ShiftLeft", "press KeyA", "release KeyA",
                                            "release ShiftLeft", "release MetaLeft"}));
  EXPECT_EQ(focused()["selection"], nlohmann::json::array({0, 3}));
}

TEST_F(MainRoad, TheSystemsOwnTypingReachesTheFieldUnrouted) {
  ASSERT_TRUE(type_text_marked("expanded text, longer than twenty units").ok());
  harness::host_barrier();
  EXPECT_EQ(focused()["text"], "expanded text, longer than twenty units");
  EXPECT_EQ(typed_names(), "");
}

}  // namespace
