// Text expansion on the real program: a signed-in user types a trigger and a
// space into a simulated application, the trigger is replaced by the
// snippet's text through the pasteboard, and the user's own pasteboard comes
// back afterwards. Also rich text, a caret marker, a date token, an accented
// trigger, a template, and a snippet started from the selection; and typing
// on at a person's pace while expansions land.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "signed_in.h"

using namespace quillon::testing;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

class Expansion : public SignedInProgram {
 protected:

  json create_snippet(json snippet) {
    snippet["tags"] = json::array();
    auto r = call(e_, "create_snippet", json{{"snippet", snippet}}.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    return json::parse(r.body);
  }
  // A focused application whose field holds `text`, copied to the pasteboard
  // and left selected, so the next typing replaces it.
  void app_with_copied_text(const std::string& text) {
    auto app = p_->control("/apps", {{"bundleId", "com.example.editor"}, {"name", "Editor"}, {"text", text}});
    ASSERT_TRUE(app.contains("pid")) << app.dump();
    ASSERT_EQ(p_->control_status("/keys", {{"keys", {{{"key", "a"}, {"modifiers", {"cmd"}}},
                                                     {{"key", "c"}, {"modifiers", {"cmd"}}}}}}),
              200);
    ASSERT_TRUE(eventually([&] { return p_->state()["pasteboard"]["text"] == text; }))
        << p_->state()["pasteboard"].dump();
  }
  void type(const std::string& text) { ASSERT_EQ(p_->control_status("/keys", {{"text", text}}), 200); }
  json focused() { return p_->state()["focused"]; }
  bool field_is(const std::string& text) {
    return eventually([&] { return focused()["text"] == text; });
  }
};

TEST_F(Expansion, TriggerAndSpaceBecomeTheSnippetAndThePasteboardComesBack) {
  auto s = create_snippet({{"name", "Address"}, {"abbreviation", "addr"}, {"content", "1 Main Street"}});
  app_with_copied_text("known text");

  type("addr ");
  ASSERT_TRUE(field_is("1 Main Street")) << focused().dump() << p_->session_log_text();
  // The user's pasteboard is back after the restore delay.
  EXPECT_TRUE(eventually([&] { return p_->state()["pasteboard"]["text"] == "known text"; }))
      << p_->state()["pasteboard"].dump();

  // The use is counted, the front end told, and the timing line written.
  EXPECT_TRUE(eventually([&] {
    return json::parse(call(e_, "get_snippet", json{{"id", s["id"]}}.dump()).body)["useCount"] == 1;
  }));
  bool told = false;
  for (const auto& ev : p_->control_get("/events"))
    if (ev["name"] == "expand-snippet" && ev["payload"]["snippet_id"] == s["id"]) told = true;
  EXPECT_TRUE(told);
  // The timing line, tied to the keystroke that fired the expansion.
  std::string log = p_->session_log_text();
  auto done = log.find("done src=auto kind=text strategy=FastClipboard path=pasted ok=true");
  ASSERT_NE(done, std::string::npos) << log;
  std::string line = log.substr(done, log.find('\n', done) - done);
  EXPECT_NE(line.find(" key_at="), std::string::npos) << line;
  EXPECT_NE(line.find(" pre=pipe:"), std::string::npos) << line;
  // Typed text never reaches the log.
  EXPECT_EQ(p_->session_log_text().find("1 Main Street"), std::string::npos);
}

TEST_F(Expansion, RichTextCaretMarkerDateTokenAndAccentedTrigger) {
  create_snippet({{"name", "Rich"}, {"abbreviation", "rch"}, {"content", "<b>Bold</b> move"}, {"isRichText", true}});
  create_snippet({{"name", "Caret"}, {"abbreviation", "crt"}, {"content", "Hi {{cursor}}!"}});
  create_snippet({{"name", "Year"}, {"abbreviation", "yr"}, {"content", "Y{{date:%Y}}"}});
  create_snippet({{"name", "Cafe"}, {"abbreviation", "café"}, {"content", "coffee"}});
  app_with_copied_text("known text");

  // The trigger and its delimiter are replaced; the space before the next
  // trigger is the user's own.
  type("rch ");
  ASSERT_TRUE(field_is("Bold move")) << focused().dump();

  type(" crt ");
  ASSERT_TRUE(field_is("Bold move Hi !")) << focused().dump();
  // The caret sits where the marker was.
  EXPECT_TRUE(eventually([&] { return focused()["selection"] == json::array({13, 13}); })) << focused().dump();

  ASSERT_EQ(p_->control_status("/keys", {{"keys", {{{"key", "a"}, {"modifiers", {"cmd"}}}, {{"key", "Backspace"}}}}}), 200);
  ASSERT_TRUE(field_is(""));
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string year = std::to_string(1900 + local.tm_year);
  type("yr ");
  ASSERT_TRUE(eventually([&] {
    auto t = focused()["text"].get<std::string>();
    return t == "Y" + year || t == "Y" + std::to_string(1901 + local.tm_year);
  })) << focused().dump();

  // On a German keyboard the acute accent is a dead key: the hook composes
  // it with the next letter, so the typed trigger holds "é".
  ASSERT_EQ(p_->control_status("/keys", {{"layout", "com.apple.keylayout.German"}}), 200);
  type(" café ");
  ASSERT_TRUE(eventually([&] { return focused()["text"].get<std::string>().ends_with(" coffee"); })) << focused().dump();
  EXPECT_TRUE(eventually([&] { return p_->state()["pasteboard"]["text"] == "known text"; }));
}

TEST_F(Expansion, NewlineOnTriggerTypesReturnAndFlashesTheIndicator) {
  auto settings = json::parse(call(e_, "get_settings").body);
  settings["newlineOnTrigger"] = true;
  ASSERT_EQ(call(e_, "update_settings", json{{"settings", settings}}.dump()).status, 200);
  create_snippet({{"name", "Sig"}, {"abbreviation", "sg"}, {"content", "Regards"}});
  app_with_copied_text("known text");
  type("sg ");
  ASSERT_TRUE(field_is("Regards\n")) << focused().dump();
  EXPECT_TRUE(eventually([&] {
    for (const auto& ev : p_->control_get("/events"))
      if (ev["name"] == "newline-indicator-flash" && ev["target"] == "newline-indicator") return true;
    return false;
  })) << p_->control_get("/events").dump();
}

TEST_F(Expansion, TemplateTriggerPastesItsClipboardContents) {
  auto settings = json::parse(call(e_, "get_settings").body);
  settings["templatesEnabled"] = true;
  ASSERT_EQ(call(e_, "update_settings", json{{"settings", settings}}.dump()).status, 200);
  auto r = call(e_, "create_template",
                json{{"template", {{"name", "Greeting"}, {"abbreviation", "grt"}, {"tags", json::array()},
                                   {"clipboardData", {{"plainText", "Dear team,"}}}}}}
                    .dump());
  ASSERT_EQ(r.status, 200) << r.body;
  app_with_copied_text("known text");
  type("grt ");
  ASSERT_TRUE(field_is("Dear team,")) << focused().dump() << p_->session_log_text();
  EXPECT_TRUE(eventually([&] { return p_->state()["pasteboard"]["text"] == "known text"; }));
}

TEST_F(Expansion, SnippetFromTheSelectionOpensTheCreator) {
  auto app = p_->control("/apps", {{"bundleId", "com.example.editor"}, {"name", "Editor"}, {"text", "take this"}});
  ASSERT_TRUE(app.contains("pid"));
  ASSERT_EQ(p_->control_status("/keys", {{"keys", {{{"key", "a"}, {"modifiers", {"cmd"}}}}}}), 200);
  auto r = call(e_, "trigger_snippet_creation_from_selection");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_TRUE(eventually([&] {
    for (const auto& ev : p_->control_get("/events"))
      if (ev["name"] == "open-snippet-creator") return ev["payload"] == json{{"content", "take this"}};
    return false;
  })) << p_->control_get("/events").dump();
}


TEST_F(Expansion, TypingOnWhileExpansionsLandLeavesTheFieldExact) {
  create_snippet({{"name", "one"}, {"abbreviation", "zq1"}, {"content", "expansion number 1 done"}});
  create_snippet({{"name", "two"}, {"abbreviation", "zq2"}, {"content", "two"}});
  const std::string typed = "alpha zq1 beta gamma zq2 delta";
  // The delimiter that fires an expansion is consumed.
  const std::string expected = "alpha expansion number 1 donebeta gamma twodelta";
  for (int every_ms : {60, 30, 15, 0}) {
    auto app = p_->control("/apps", {{"bundleId", "com.example.editor"}, {"name", "Editor"}});
    ASSERT_TRUE(app.contains("pid")) << app.dump();
    if (every_ms == 0) {
      type(typed);  // a burst: every key in one go
    } else {
      auto next = std::chrono::steady_clock::now();
      for (char c : typed) {
        std::this_thread::sleep_until(next);
        next += std::chrono::milliseconds(every_ms);
        type(std::string(1, c));
      }
    }
    EXPECT_TRUE(field_is(expected)) << every_ms << " ms per key: " << focused()["text"];
  }
  // Shift pressed and released around a letter typed right after the
  // delimiter (a Space first ends the word the last line left behind).
  p_->control("/apps", {{"bundleId", "com.example.editor"}, {"name", "Editor"}});
  ASSERT_EQ(p_->control_status("/keys", {{"keys", {{{"key", "Space"}}, {{"key", "z"}}, {{"key", "q"}}, {{"key", "1"}}, {{"key", "Space"}},
                                                   {{"key", "b"}, {"modifiers", {"shift"}}}, {{"key", "e"}}}}}),
            200);
  EXPECT_TRUE(field_is(" expansion number 1 doneBe")) << focused()["text"];
}

}  // namespace
