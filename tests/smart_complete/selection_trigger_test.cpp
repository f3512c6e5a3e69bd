// The SmartComplete run on selected text with fake acquisition and stores:
// the shared-word matcher, hotswap entries ahead of the other candidates,
// the max-lines filter, the skips, and the pick context it leaves.
#include <gtest/gtest.h>

#include "didivovuv_hotswaps/hotswap_data.h"
#include "fixture.h"
#include "smart_complete/match_event.h"
#include "smart_complete/selection_trigger.h"
#include "support/instant_clock.h"

namespace quillon::smart_complete {
namespace {

namespace hs = didivovuv_hotswaps;

SnippetRecord snip(std::string id, std::string content, uint32_t uses = 0, bool disabled = false) {
  SnippetRecord r;
  r.id = id;
  r.name = "n-" + id;
  r.abbreviation = "zz" + id;
  r.content = std::move(content);
  r.use_count = uses;
  r.disabled = disabled;
  return r;
}

std::vector<std::string> ids(const std::vector<SnippetMatch>& list) {
  std::vector<std::string> out;
  for (const auto& m : list) out.push_back(m.id);
  return out;
}

TEST(SharedWords, ThresholdSingularisingOrderAndLimit) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<SnippetRecord> docs;
    SharedWordOptions opts;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"one word never meets a threshold of 3 (t = 2 > n = 1)", "extraordinary", {snip("a", "extraordinary day")},
       {4, 3, 5}, {}},
      {"a threshold of 1 lets one word match", "extraordinary", {snip("a", "extraordinary day")}, {4, 1, 5}, {"a"}},
      {"a threshold of 0 counts as 1", "extraordinary", {snip("a", "extraordinary day")}, {4, 0, 5}, {"a"}},
      {"'notes' finds 'note' and 'notes'; short and disabled documents drop out", "notes",
       {snip("a", "a note here"), snip("b", "two notes"), snip("c", "nothing"), snip("d", "notes", 0, true),
        snip("e", "   ")},
       {3, 1, 5}, {"a", "b"}},
      {"rarer shared words score higher", "patient fever cough",
       {snip("common1", "patient fever"), snip("rare", "patient cough"), snip("common2", "fever patient")},
       {4, 2, 5}, {"rare", "common1", "common2"}},
      {"equal scores: more shared words, then more uses", "alpha bravo charlie",
       {snip("two", "alpha bravo"), snip("used", "alpha bravo", 9), snip("three", "alpha bravo charlie")},
       {4, 2, 5}, {"three", "used", "two"}},
      {"at most maxSuggestions", "alpha bravo", {snip("a", "alpha bravo"), snip("b", "alpha bravo")}, {4, 2, 1}, {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ids(shared_word_candidates(c.text, c.docs, {}, c.opts)), c.want);
  }
  GeniusRecord g;
  g.id = "g";
  g.abbreviation = "gg";
  g.template_text = "fever chart";
  auto m = shared_word_candidates("fever chart", {}, {g}, {4, 2, 5});
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].type, "genius");
  EXPECT_EQ(m[0].name, "gg");
  EXPECT_EQ(m[0].smart_shared_words, 2u);
  EXPECT_TRUE(m[0].matched_by_smart);
}

TEST(SharedWords, Stem) {
  EXPECT_EQ(smart_word_stem("cats"), "cat");
  EXPECT_EQ(smart_word_stem("bus"), "bus");
  EXPECT_EQ(smart_word_stem("gas"), "gas");
  EXPECT_EQ(smart_word_stem("notes"), "note");
}

class TriggerRun : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    clock_ = std::make_shared<quillon::testing::InstantClock>(core::WallTime{});
    core::set_clock(clock_);
    src_.policy_blocks_all = [this] { return block_all_; };
    src_.frontmost_pid = [this] { return front_pid_; };
    src_.frontmost_bundle_id = [this] { return bundle_; };
    src_.focused_role = [this](int32_t) { return role_; };
    src_.last_press_owner = [this] { return press_owner_; };
    src_.acquire = [this]() -> core::Result<platform::macos::TextAcquisition> {
      ++acquisitions_;
      return platform::macos::TextAcquisition{selection_, "clipboard"};
    };
    src_.shared_words = [this](uint32_t min_len) { return shared_word_index(snippets_, {}, min_len); };
    src_.corpus = [this] {
      MatchCorpus c;
      c.snippets = prepare_snippets(snippets_);
      return c;
    };
    src_.hotswaps = [this] { return std::make_shared<const hs::HotswapData>(hotswaps_); };
    src_.place = [this](int32_t, int32_t, size_t, std::string& side) {
      side = "left";
      return flipped_;
    };
    src_.emit = [this](const MatchEvent& ev) { events_.push_back(ev); };
    src_.hide = [this] { ++hides_; };
    change_settings([](settings::Settings& s) {
      s.didivovuvHotswapsEnabled = true;
      s.didivovuvSmartEnabled = true;
      s.didivovuvSmartMinSharedWords = 1;
      s.maxSuggestions = 5;
    });
    hs::Hotswap kg;
    kg.id = "1";
    kg.trigger = "kg";
    kg.matchMode = hs::HotswapMatchMode::Included;
    kg.swaps = {{"kilos", hs::HotswapScope::Trigger}, {"line one\nline two", hs::HotswapScope::Line}};
    hs::Hotswap pat;
    pat.id = "2";
    pat.trigger = "{{n}} kg";
    pat.pattern = true;
    pat.swaps = {{"{{n}} kilogramos", hs::HotswapScope::Trigger}};
    hotswaps_.hotswaps = {kg, pat};
    snippets_ = {snip("w", "weight in kilogram units")};
    (void)smart_complete_context_take();
  }
  void TearDown() override {
    (void)smart_complete_context_take();
    core::set_clock(nullptr);
    StoreTest::TearDown();
  }
  TriggerOutcome run(uint64_t serial = 0) {
    TriggerArgs a;
    a.x = 40;
    a.y = 50;
    a.press_serial = serial;
    return smartcomplete_trigger_run(src_, &visible_, a);
  }

 public:  // the skip table's rows set these
  std::shared_ptr<quillon::testing::InstantClock> clock_;
  TriggerSources src_;
  bool block_all_ = false;
  int32_t front_pid_ = 100;
  std::string bundle_ = "com.example.notes";
  std::optional<std::string> role_ = "AXTextArea";
  std::pair<int32_t, uint64_t> press_owner_{100, 7};
  std::string selection_ = "5 kg";
  int acquisitions_ = 0;
  std::vector<SnippetRecord> snippets_;
  hs::HotswapData hotswaps_;
  uint8_t flipped_ = 0;
  std::vector<MatchEvent> events_;
  int hides_ = 0;
  std::atomic<bool> visible_{false};
};

TEST_F(TriggerRun, HotswapEntriesComeFirstAndThePickContextIsWritten) {
  auto out = run();
  ASSERT_TRUE(out.shown);
  EXPECT_EQ(ids(out.matches), (std::vector<std::string>{"hotswap:trigger:0", "hotswap:trigger:1", "hotswap:line:2"}));
  EXPECT_EQ(out.matches[0].content, "5 kilogramos");
  EXPECT_EQ(out.matches[1].content, "5 kilos");
  EXPECT_EQ(out.matches[2].line_count, 2u);
  ASSERT_EQ(events_.size(), 1u);
  auto j = match_event_json(events_[0]);
  EXPECT_EQ(j["input"], "5 kg");
  EXPECT_EQ(j["is_didivovuv"], true);
  EXPECT_EQ(j["preview_side"], "left");
  EXPECT_EQ(j["caret_x"], 40);
  auto ctx = smart_complete_context_take();
  EXPECT_TRUE(ctx.pending);
  EXPECT_FALSE(ctx.multiline);
  EXPECT_FALSE(ctx.range);
  // The settle before acquiring.
  EXPECT_EQ(clock_->sleeps_of_this_thread(), std::vector<std::chrono::milliseconds>{kTriggerSettle});
}

TEST_F(TriggerRun, SettingsShapeTheList) {
  selection_ = "Weight in kilogram\nplease";
  auto out = run();
  EXPECT_EQ(ids(out.matches), std::vector<std::string>{"w"});
  EXPECT_TRUE(smart_complete_context_take().multiline);

  selection_ = "5 kg";
  change_settings([](settings::Settings& s) {
    s.didivovuvMaxLinesEnabled = true;
    s.didivovuvMaxSuggestionLines = 0;  // counts as 1
  });
  EXPECT_EQ(ids(run().matches), (std::vector<std::string>{"hotswap:trigger:0", "hotswap:trigger:1"}));
  change_settings([](settings::Settings& s) { s.didivovuvHotswapsEnabled = false; });
  auto none = run();
  EXPECT_FALSE(none.shown);
  EXPECT_EQ(hides_, 1);
}

TEST_F(TriggerRun, SkipsAcquisition) {
  struct Case {
    const char* what;
    std::function<void(TriggerRun&)> set;
    uint64_t serial;
  };
  const Case cases[] = {
      {"block_all policy", [](TriggerRun& t) { t.block_all_ = true; }, 0},
      {"the press landed on another application", [](TriggerRun& t) { t.press_owner_ = {55, 7}; }, 7},
      {"Finder without a text field", [](TriggerRun& t) {
         t.bundle_ = "com.apple.finder";
         t.role_ = "AXList";
       }, 7},
      {"Finder without any role", [](TriggerRun& t) {
         t.bundle_ = "com.apple.finder";
         t.role_.reset();
       }, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    block_all_ = false;
    press_owner_ = {100, 7};
    bundle_ = "com.example.notes";
    role_ = "AXTextArea";
    acquisitions_ = 0;
    c.set(*this);
    EXPECT_FALSE(run(c.serial).shown);
    EXPECT_EQ(acquisitions_, 0);
  }
  // An older press's owner does not count; Finder with a text field acquires.
  press_owner_ = {55, 6};
  bundle_ = "com.apple.finder";
  role_ = "AXTextField";
  EXPECT_TRUE(run(7).shown);
  EXPECT_EQ(acquisitions_, 1);
  // A blank selection ends the run without touching the popup.
  selection_ = " \n ";
  EXPECT_FALSE(run().shown);
  EXPECT_EQ(hides_, 0);
}

TEST_F(TriggerRun, APopupThatCannotShowIsHidden) {
  flipped_ = 2;
  visible_ = true;
  EXPECT_FALSE(run().shown);
  EXPECT_EQ(hides_, 1);
  EXPECT_FALSE(visible_.load());
  EXPECT_TRUE(events_.empty());
  EXPECT_FALSE(smart_complete_context_take().pending);
}

}  // namespace
}  // namespace quillon::smart_complete
