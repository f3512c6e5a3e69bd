// The image paster's commands in the running program: a recognised text is
// shown in its overlay beside the pointer as text, not markup, and a cancel
// hides it again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/http_client.h"
#include "support/page_client.h"
#include "support/program.h"
#include "support/temp_dir.h"

using namespace quillon::testing;

namespace {

nlohmann::json window_state(Program& p, const std::string& label) {
  const nlohmann::json state = p.state();
  for (const auto& w : state["windows"])
    if (w["label"] == label) return w;
  return nullptr;
}

}  // namespace

TEST(ImagePasterEndToEnd, AResultIsShownBesideThePointerUntilCancelled) {
  TempDir root;
  Program p(root.path());
  ASSERT_TRUE(p.wait_ready()) << p.stderr_text();
  Endpoint e = endpoint_of(p.main_window_url());

  EXPECT_EQ(call(e, "trigger_image_paster").body, "null");  // signed out: nothing starts
  EXPECT_EQ(call(e, "is_image_paster_active").body, "false");

  ASSERT_EQ(call(e, "set_image_paster_result", R"({"text": "a<b>\nc"})").body, "null");
  EXPECT_EQ(call(e, "is_image_paster_active").body, "true");
  auto overlay = window_state(p, "image-paster-overlay");
  ASSERT_FALSE(overlay.is_null());
  EXPECT_EQ(overlay["visible"], true);
  EXPECT_EQ(overlay["onTop"], true);
  EXPECT_EQ(overlay["clickThrough"], true);
  // Right of the pointer (resting at the display's centre, 960 x 540) and above it.
  EXPECT_EQ(overlay["frame"]["x"], 980);
  EXPECT_EQ(overlay["frame"]["y"], 490);

  // The page gets the recognised text itself, never markup built from it.
  auto events = nlohmann::json::parse(http_get(p.control_port(), "/events?after=0").body);
  nlohmann::json previews = nlohmann::json::array();
  for (const auto& ev : events)
    if (ev["name"] == "hook:imagePasterSetPreview") previews.push_back(ev);
  ASSERT_EQ(previews.size(), 1u) << events.dump();
  EXPECT_EQ(previews[0]["target"], "image-paster-overlay");
  EXPECT_EQ(previews[0]["payload"], nlohmann::json::array({"a<b>\nc"}));

  EXPECT_EQ(call(e, "cancel_image_paster").body, "null");
  EXPECT_EQ(call(e, "is_image_paster_active").body, "false");
  EXPECT_EQ(window_state(p, "image-paster-overlay")["visible"], false);
  EXPECT_THAT(p.stdout_text(), ::testing::HasSubstr("[ImagePaster] Overlay shown at (980, 490)\n"));
  EXPECT_THAT(p.stdout_text(), ::testing::Not(::testing::HasSubstr("[ImagePaster] Triggering OCR selection...")));

  ASSERT_EQ(p.control_status("/exit", {{"code", 0}}), 200);
  EXPECT_EQ(p.wait_exit(), 0);
}
