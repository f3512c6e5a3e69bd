// The suggestions as the user types: the pass that ranks the last word,
// places the popup and sends "show-SmartComplete"; what it does without a
// caret; the minimum word length; a newer keystroke overtaking a pass; and
// no typed text in the console.
#include "fixture.h"

#include "expansion/expansion_check.h"
#include "platform/macos/tap/popup_hover_state.h"
#include "shell/ipc_events.h"
#include "smart_complete/prefix_feedback.h"
#include "support/console_capture.h"

namespace quillon::smart_complete {
namespace {

using nlohmann::json;

class Feedback : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    write_snippets(json::array({snippet("sig", "sig", "Kind regards"), snippet("signoff", "signoff", "Best"),
                                snippet("hs", "zz", "well hello sir, how are you")}));
    auto log = shell::event_log_after(0);
    seq_ = log.empty() ? 0 : log.back().seq;
  }
  // One pass for the typed text, with the pointer at (x, y).
  void pass(const std::string& typed, std::pair<int32_t, int32_t> pointer = {300, 400},
            std::function<void()> on_lists = nullptr) {
    keyboard::key_buffer_clear();
    type(typed);
    FeedbackParts parts = default_feedback_parts();
    parts.caret = [](int32_t) { return std::optional<platform::macos::CaretRect>(); };
    parts.pointer = [pointer] { return pointer; };
    if (on_lists) {
      auto real = parts.lists.snippets;
      parts.lists.snippets = [real, on_lists] {
        on_lists();
        return real();
      };
    }
    prefix_match_feedback(popup_visible_flag(), expansion::expansion_generation().load(), parts);
  }
  // The events sent since the last call.
  std::vector<shell::PageEventRecord> events() {
    auto log = shell::event_log_after(seq_);
    if (!log.empty()) seq_ = log.back().seq;
    return log;
  }
  std::optional<json> shown() {
    std::optional<json> out;
    for (auto& e : events())
      if (e.name == "show-SmartComplete") out = json::parse(e.payload_text);
    return out;
  }
  static std::vector<std::string> ids(const json& ev) {
    std::vector<std::string> out;
    for (const auto& m : ev["matches"]) out.push_back(m["id"]);
    return out;
  }
  uint64_t seq_ = 0;
};

TEST_F(Feedback, ShowsTheRankedMatchesWithoutLeakingTypedText) {
  quillon::testing::ConsoleCapture console;
  pass("hello si");
  auto ev = shown();
  ASSERT_TRUE(ev);
  EXPECT_EQ(ids(*ev), (std::vector<std::string>{"hs", "sig", "signoff"})) << "the word run first";
  EXPECT_EQ((*ev)["input"], "si");
  EXPECT_EQ((*ev)["caret_x"], 300);
  EXPECT_EQ((*ev)["is_didivovuv"], false);
  EXPECT_TRUE(popup_visible_flag()->load());
  EXPECT_TRUE(platform::macos::popup_hover_state().placed.load());
  EXPECT_TRUE(shell::window_find(kPopupLabel)->visible());
  EXPECT_EQ(console.out().find("hello"), std::string::npos) << console.out();
  EXPECT_NE(console.out().find("[KeyboardHook] Buffer content: 8 characters"), std::string::npos);

  pass("hello si ");  // the word ended: the popup goes
  EXPECT_FALSE(popup_visible_flag()->load());
  EXPECT_FALSE(shell::window_find(kPopupLabel)->visible());
}

TEST_F(Feedback, WithoutACaretThePlacementSettingDecides) {
  struct Case {
    const char* what;
    const char* placement;
    const char* corner;
    std::pair<int32_t, int32_t> pointer;
    std::optional<std::pair<int, int>> at;  // none: not shown
  } cases[] = {
      {"the pointer", "mouse", "top_right", {300, 400}, std::pair{300, 400}},
      {"a pointer at 0,0 stands for 100,100", "mouse", "top_right", {0, 0}, std::pair{100, 100}},
      {"an unknown value acts as mouse", "sideways", "top_right", {5, 6}, std::pair{5, 6}},
      {"the bottom-right corner", "corner", "bottom_right", {300, 400}, std::pair{800, 600}},
      {"the top-left corner", "corner", "top_left", {300, 400}, std::pair{0, 0}},
      {"hidden", "hide", "top_right", {300, 400}, std::nullopt},
  };
  for (const auto& c : cases) {
    change_settings([&](settings::Settings& s) {
      s.popupNoCaretPlacement = c.placement;
      s.popupCornerPosition = c.corner;
    });
    smart_complete_hide();
    events();
    pass("sig", c.pointer);
    auto ev = shown();
    EXPECT_EQ(ev.has_value(), c.at.has_value()) << c.what;
    if (ev && c.at) {
      EXPECT_EQ((*ev)["caret_x"], c.at->first) << c.what;
      EXPECT_EQ((*ev)["caret_y"], c.at->second) << c.what;
    }
  }
}

TEST_F(Feedback, AShortWordNeedsAWordRun) {
  change_settings([](settings::Settings& s) { s.minCharsToSuggest = 3; });
  pass("si");
  EXPECT_TRUE(events().empty()) << "one short word: nothing changes";
  pass("hello si");
  auto ev = shown();
  ASSERT_TRUE(ev);
  EXPECT_EQ(ids(*ev), std::vector<std::string>{"hs"}) << "only the match with a word run";
}

TEST_F(Feedback, ANewerKeystrokeStopsAnOlderPassBeforeItShows) {
  change_settings([](settings::Settings& s) { s.prefixMatchSound = true; });
  pass("sig", {300, 400}, [] { expansion::expansion_generation().fetch_add(1); });
  auto log = events();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].name, "prefix-match-feedback");
  EXPECT_EQ(log[0].payload_text, R"({"match_count":2,"best_match_ratio":1.0,"best_match_abbrev":"sig"})");
  EXPECT_FALSE(platform::macos::popup_hover_state().placed.load());

  // A pass whose generation is already old does nothing at all.
  keyboard::key_buffer_clear();
  type("sig");
  prefix_match_feedback(popup_visible_flag(), expansion::expansion_generation().load() - 1);
  EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace quillon::smart_complete
