#include <gtest/gtest.h>

#include "shell/hooks.h"
#include "shell/ipc_events.h"

using namespace quillon::shell;
using nlohmann::json;

namespace {
uint64_t last_seq() {
  auto all = event_log_after(0);
  return all.empty() ? 0 : all.back().seq;
}
}  // namespace

TEST(WindowHooks, AHookCallIsANamedMessageWithAnArgumentListForOneLabel) {
  const uint64_t seq = last_seq();
  hook_call("remember-flash", "triggerFlash", json::array());
  hook_call("command-overlay-1", "overlayDraw", json{{"gen", 3}});
  hook_call("ai-indicator", "setState", json::array({"running", 2}));
  auto log = event_log_after(seq);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].name, "hook:triggerFlash");
  EXPECT_EQ(log[0].target, "remember-flash");
  EXPECT_EQ(log[0].payload, json::array());
  EXPECT_EQ(log[1].name, "hook:overlayDraw");
  EXPECT_EQ(log[1].payload, json::array({json{{"gen", 3}}}));
  EXPECT_EQ(log[2].payload, json::array({"running", 2}));
}

TEST(WindowHooks, EventsGoToEveryPageOrToOneLabel) {
  const uint64_t seq = last_seq();
  page_emit("expansion-disabled-changed", true);
  page_emit_to("popup", "popup-hover", json{{"index", 2}});
  auto log = event_log_after(seq);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].name, "expansion-disabled-changed");
  EXPECT_EQ(log[0].target, "*");
  EXPECT_EQ(log[0].payload, true);
  EXPECT_EQ(log[1].target, "popup");
}
