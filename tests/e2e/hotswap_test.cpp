// Selections and hotswaps on the real program, signed in against the local
// backend, with the pointer played through the control server into a
// simulated application: a drag across "5 kg" opens the popup with the
// hotswap's rewrite first, picking it leaves "5 kilogramos" in the field, and
// a Command+click with the empowered mouse selects the caret's line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "signed_in.h"
#include "support/http_client.h"

using namespace quillon::testing;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// The field's first cell is 12 points right of and 40 below the window's
// corner; cells are 8 points wide and rows 16 high.
constexpr double kLeft = 100 + 12, kTop = 100 + 40, kCell = 8, kRow = 16;
double col_x(int col) { return kLeft + kCell * col; }
double row_y(int row) { return kTop + kRow * row + kRow / 2; }

class Hotswaps : public SignedInProgram {
 protected:
  void open_app(const std::string& text) {
    auto app = p_->control("/apps", {{"bundleId", "com.example.editor"},
                                     {"name", "Editor"},
                                     {"text", text},
                                     {"windows", json::array({{{"title", "Draft"},
                                                               {"frame", {{"x", 100}, {"y", 100}, {"width", 600}, {"height", 400}}}}})}});
    ASSERT_TRUE(app.contains("pid")) << app.dump();
  }
  void pointer(json events) {
    auto r = p_->control("/pointer", {{"events", std::move(events)}});
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
  }
  json events_named(const std::string& name) {
    json out = json::array();
    for (const auto& ev : json::parse(http_get(p_->control_port(), "/events?after=0").body))
      if (ev["name"] == name) out.push_back(ev);
    return out;
  }
  json focused() { return p_->state()["focused"]; }
};

TEST_F(Hotswaps, ADragOffersTheRewriteAndAPickPastesIt) {
  update_settings([](json& s) {
    s["didivovuvEnabled"] = true;
    s["didivovuvHotswapsEnabled"] = true;
  });
  auto made = call(e_, "didivovuv_hotswaps_create",
                   R"({"hotswap": {"trigger": "{{n}} kg", "pattern": true, "swaps": [{"replacement": "{{n}} kilogramos"}]}})");
  ASSERT_EQ(made.status, 200) << made.body;
  open_app("5 kg");
  const json pasteboard_before = p_->state()["pasteboard"]["text"];

  pointer(json::array({{{"type", "down"}, {"x", col_x(0) - 2}, {"y", row_y(0)}},
                       {{"type", "move"}, {"x", col_x(4) + 6}, {"y", row_y(0)}, {"waitMs", 150}},
                       {{"type", "up"}, {"x", col_x(4) + 6}, {"y", row_y(0)}}}));
  ASSERT_TRUE(eventually([&] { return !events_named("show-SmartComplete").empty(); }, 8s)) << p_->session_log_text();
  auto shown = events_named("show-SmartComplete").back()["payload"];
  ASSERT_FALSE(shown["matches"].empty()) << shown.dump();
  EXPECT_EQ(shown["matches"][0]["id"], "hotswap:trigger:0");
  EXPECT_EQ(shown["matches"][0]["type"], "hotswap");
  EXPECT_EQ(shown["matches"][0]["content"], "5 kilogramos");
  EXPECT_EQ(shown["is_didivovuv"], true);
  EXPECT_EQ(p_->state()["pasteboard"]["text"], pasteboard_before);
  EXPECT_THAT(p_->stdout_text(), ::testing::HasSubstr("[Didivovuv] Drag-select detected: distance="));
  // The acquired text stays out of the log.
  EXPECT_THAT(p_->session_log_text(), ::testing::Not(::testing::HasSubstr("5 kg")));

  auto pick = call(e_, "trigger_hotswap_expansion", R"({"content": "5 kilogramos", "scope": "trigger"})");
  ASSERT_EQ(pick.status, 200) << pick.body;
  EXPECT_TRUE(eventually([&] { return focused()["text"] == "5 kilogramos"; })) << focused().dump();
  EXPECT_TRUE(eventually([&] {
    for (const auto& ev : events_named("action-feedback-pop"))
      if (ev["payload"]["label"] == "Swapped!") return true;
    return false;
  }));
}

TEST_F(Hotswaps, ACommandClickSelectsTheCaretLine) {
  update_settings([](json& s) {
    s["empoweredMouseEnabled"] = true;
    s["empoweredMouseLeftAction"] = "select_line";
  });
  open_app("first line\nsecond line");
  pointer(json::array({{{"type", "click"}, {"x", col_x(3)}, {"y", row_y(1)}, {"modifiers", {"cmd"}}}}));
  // "second line" is characters 11..22.
  EXPECT_TRUE(eventually([&] { return focused()["selection"] == json::array({11, 22}); })) << focused().dump();
  EXPECT_THAT(p_->stdout_text(), ::testing::HasSubstr("[EmpoweredMouse] Ctrl+Left detected, action: select_line\n"));
}

}  // namespace
