// The keyboard's global shortcuts on the running program, signed in against
// the local backend: the create-snippet shortcut copies the selection into
// the snippet creator, scroll keys scroll the frontmost application, and
// Shift+Tab after a caret-marker snippet jumps to the end of its text while
// the tab-to-end indicator is told to show.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "signed_in.h"

using namespace quillon::testing;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

class ShortcutsEndToEnd : public SignedInProgram {
 protected:
  json app(const std::string& text) {
    auto a = p_->control("/apps", {{"bundleId", "com.example.editor"}, {"name", "Editor"}, {"text", text}});
    EXPECT_TRUE(a.contains("pid")) << a.dump();
    return a;
  }
  json events_named(const std::string& name) {
    json out = json::array();
    for (const auto& ev : p_->control_get("/events"))
      if (ev["name"] == name) out.push_back(ev);
    return out;
  }
  json frontmost_input() {
    const json state = p_->state();
    for (const auto& a : state["apps"])
      if (a["bundleId"] == "com.example.editor") return a["input"];
    return json::array();
  }
};

TEST_F(ShortcutsEndToEnd, AltShiftSOpensTheSnippetCreatorWithTheSelection) {
  app("remember this line");
  ASSERT_EQ(p_->control_status("/keys", {{"keys", {{{"key", "a"}, {"modifiers", {"cmd"}}}}}}), 200);
  ASSERT_EQ(p_->control_status("/keys", {{"keys", {{{"key", "s"}, {"modifiers", {"alt", "shift"}}}}}}), 200);
  ASSERT_TRUE(eventually([&] { return !events_named("open-snippet-creator").empty(); })) << p_->session_log_text();
  EXPECT_EQ(events_named("open-snippet-creator")[0]["payload"], (json{{"content", "remember this line"}}));
  // The shortcut's key never reached the field.
  EXPECT_EQ(p_->state()["focused"]["text"], "remember this line");
}

TEST_F(ShortcutsEndToEnd, ScrollKeysScrollTheFrontmostApplication) {
  auto settings = json::parse(call(e_, "get_settings").body);
  settings["scrollKeysEnabled"] = true;
  settings["scrollKeysShortcut"] = "Ctrl+Alt+K";
  settings["scrollKeysDistance"] = 120;
  auto updated = call(e_, "update_settings", json{{"settings", settings}}.dump());
  ASSERT_EQ(updated.status, 200) << updated.body;
  app("");
  ASSERT_EQ(p_->control_status("/keys", {{"keys", {{{"key", "k"}, {"modifiers", {"ctrl", "alt"}}}}}}), 200);
  std::this_thread::sleep_for(200ms);  // the arming job runs on the hook-worker pool
  ASSERT_EQ(p_->control_status("/keys", {{"keys", {{{"key", "E"}}}}}), 200);
  ASSERT_TRUE(eventually([&] {
    int n = 0;
    for (const auto& line : frontmost_input()) n += line == "scroll 0,3";
    return n == 12;
  })) << frontmost_input().dump();
  EXPECT_EQ(p_->state()["focused"]["text"], "");  // "E" scrolled, it did not type
}

TEST_F(ShortcutsEndToEnd, ShiftTabAfterACaretSnippetLeavesTheCaretAtTheEnd) {
  auto r = call(e_, "create_snippet",
                json{{"snippet", {{"name", "Sig"}, {"abbreviation", "sgn"}, {"content", "Best {{cursor}}regards"},
                                  {"tags", json::array()}}}}
                    .dump());
  ASSERT_EQ(r.status, 200) << r.body;
  app("");
  ASSERT_EQ(p_->control_status("/keys", {{"text", "sgn "}}), 200);
  ASSERT_TRUE(eventually([&] { return p_->state()["focused"]["text"] == "Best regards"; }))
      << p_->state()["focused"].dump();
  ASSERT_TRUE(eventually([&] { return p_->state()["focused"]["selection"] == json::array({5, 5}); }));
  ASSERT_TRUE(eventually([&] {
    for (const auto& ev : events_named("tab-eol-indicator-show"))
      if (ev["target"] == "tab-eol-indicator") return true;
    return false;
  })) << p_->session_log_text();
  ASSERT_EQ(p_->control_status("/keys", {{"keys", {{{"key", "Tab"}, {"modifiers", {"shift"}}}}}}), 200);
  EXPECT_TRUE(eventually([&] { return p_->state()["focused"]["selection"] == json::array({12, 12}); }))
      << p_->state()["focused"].dump();
  EXPECT_EQ(p_->state()["focused"]["text"], "Best regards");
}

}  // namespace
