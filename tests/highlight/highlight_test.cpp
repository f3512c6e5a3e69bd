// Highlight mode on fake ports: operations run when the test says so, time
// moves on the manual clock, events and log lines are recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "core/clock.h"
#include "highlight/highlight.h"

namespace quillon::highlight {
namespace {

using Key = platform::macos::Key;
using K = HighlightState::Kind;

struct Fake {
  std::shared_ptr<core::ManualClock> clock = std::make_shared<core::ManualClock>();
  HighlightSettings settings;
  std::vector<nlohmann::json> states, highlights;
  std::optional<std::vector<ScopeWord>> scope;
  madness::ScreenCapture capture{true, {}, "test", ""};
  std::deque<std::function<void()>> jobs;
  bool spawn_fails = false;
  std::vector<std::string> cues, logs, calls;
  std::vector<std::pair<ScopeWord, ScopeWord>> copies;
  std::optional<ImageDetection> detection;
  struct Click {
    uint8_t kind;
    int32_t x, y;
  };
  std::vector<Click> clicks;
  std::vector<ImageRegion> copied_images;
  std::unique_ptr<Highlight> hl;

  Fake() {
    core::set_clock(clock);
    HighlightPorts p;
    p.settings = [this] { return settings; };
    p.emit_state = [this](const nlohmann::json& j) { states.push_back(j); };
    p.emit_highlights = [this](const nlohmann::json& j) { highlights.push_back(j); };
    p.show = [] { return uint64_t{7}; };
    p.hide_before_state = [] {};
    p.hide_after_state = [] {};
    p.recognise = [this](uint64_t) { return capture; };
    p.scope = [this]() -> std::shared_ptr<const madness::FoldedScope> {
      if (!scope) return nullptr;
      return std::make_shared<const madness::FoldedScope>(madness::madness_fold_scope(*scope));
    };
    p.scope_set = [this](std::optional<std::vector<ScopeWord>> w) { scope = std::move(w); };
    p.mode_exit = [this](std::string_view n) { calls.push_back("exit " + std::string(n)); };
    p.mode_enter = [this](std::string_view n, std::string_view) { calls.push_back("enter " + std::string(n)); };
    p.mode_active = [](std::string_view) { return false; };
    p.cue = [this](std::string_view n) { cues.emplace_back(n); };
    p.log = [this](app::LogLevel, std::string_view t, const std::string& m) { logs.push_back(std::string(t) + ": " + m); };
    p.indent_line = [this](bool outdent) { calls.push_back(outdent ? "outdent" : "indent"); };
    p.range_copy = [this](const ScopeWord& a, const ScopeWord& b, const std::vector<ScopeWord>&) {
      copies.emplace_back(a, b);
      return std::optional<std::string>(a.text + ".." + b.text);
    };
    p.click = [this](uint8_t kind, int32_t x, int32_t y) -> core::Status {
      clicks.push_back({kind, x, y});
      return {};
    };
    p.detect_images = [this]() -> core::Result<ImageDetection> {
      if (!detection) return core::err("Image detection only available on Windows");
      return *detection;
    };
    p.copy_image = [this](const ImageRegion& r) -> core::Status {
      copied_images.push_back(r);
      return core::err("Image copy only available on Windows");
    };
    p.inverter_active = [] { return false; };
    p.space_tap_clear = [] {};
    p.madness_probe_kick = [] {};
    p.sleep = [this](std::chrono::milliseconds d) { clock->advance(d); };
    p.spawn = [this](std::string, std::function<void()> body) -> core::Status {
      if (spawn_fails) return core::Error("no threads");
      jobs.push_back(std::move(body));
      return {};
    };
    hl = std::make_unique<Highlight>(std::move(p));
  }
  ~Fake() { core::set_clock(nullptr); }

  void run_jobs() {
    while (!jobs.empty()) {
      auto j = std::move(jobs.front());
      jobs.pop_front();
      j();
    }
  }
  // Enters with the words recognised and the probe finished.
  void enter_with(std::vector<ScopeWord> words, Invoker inv = Invoker::Direct) {
    capture.words = std::move(words);
    hl->enter(inv);
    run_jobs();
  }
  void type(char32_t c, bool replayed = false) {
    HighlightKey k;
    k.key = Key::Unknown;
    k.ch = c;
    hl->handle_key(k, replayed);
  }
  void press(Key key, bool ctrl = false) {
    HighlightKey k;
    k.key = key;
    k.ctrl = ctrl;
    hl->handle_key(k, false);
  }
  std::string buffer() const { return states.back()["buffer"].get<std::string>(); }
  bool logged(const std::string& line) const { return std::find(logs.begin(), logs.end(), line) != logs.end(); }
};

const ScopeWord kQuillon{"Quillon", 10, 10, 70, 20}, kKeeps{"keeps", 90, 10, 50, 20},
    kEvery{"every", 150, 10, 50, 20}, kNote{"note", 210, 10, 40, 20}, kCafe{"Caf\u00e9", 10, 50, 40, 20},
    kCafeteria{"cafeteria", 60, 50, 90, 20};

TEST(HighlightTest, EntryAndExit) {
  Fake f;
  f.enter_with({kQuillon, kKeeps});
  EXPECT_TRUE(f.hl->active());
  EXPECT_EQ(f.buffer(), "highlight");
  EXPECT_EQ(f.states.back()["gen"], 7);
  EXPECT_TRUE(f.logged("highlight/scope: probe ok: words=2 source=test"));
  const size_t states = f.states.size();
  f.hl->enter(Invoker::Direct);  // already active: nothing
  EXPECT_EQ(f.states.size(), states);
  EXPECT_TRUE(f.jobs.empty());

  f.hl->exit();
  EXPECT_FALSE(f.hl->active());
  EXPECT_FALSE(f.scope.has_value());
  EXPECT_EQ(f.states.back()["active"], false);
  EXPECT_TRUE(f.highlights.back()["rects"].empty());
}

TEST(HighlightTest, QueryMatchesAreLabelledAndReturnAnchorsThenCopiesTheRange) {
  Fake f;
  f.enter_with({kCafe, kQuillon, kCafeteria, kKeeps, kEvery, kNote});
  f.type('Q');  // acts as "q"
  EXPECT_EQ(f.buffer(), "q");
  for (char c : std::string("caf")) f.type(c);
  EXPECT_EQ(f.buffer(), "qcaf");
  const auto& h = f.highlights.back();
  ASSERT_EQ(h["rects"].size(), 2u);
  EXPECT_EQ(h["labels"], nlohmann::json::array({"a", "s"}));
  EXPECT_EQ(h["imageMode"], false);

  // An anchor, then a second query and Return copy between the two words.
  f.press(Key::Backspace);
  f.press(Key::Backspace);
  f.press(Key::Backspace);
  for (char c : std::string("keeps")) f.type(c);
  EXPECT_EQ(f.highlights.back()["labels"].size(), 0u);  // a single match has no label
  f.press(Key::Return);
  EXPECT_EQ(f.hl->state().kind, K::Range);
  EXPECT_EQ(f.cues.back(), "t");
  EXPECT_EQ(f.buffer(), "A\u2192q");
  for (char c : std::string("note")) f.type(c);
  EXPECT_EQ(f.highlights.back()["anchorIndices"], nlohmann::json::array({0}));
  f.press(Key::Return);
  ASSERT_EQ(f.jobs.size(), 1u);
  EXPECT_EQ(f.hl->busy(), 1u);
  f.run_jobs();
  ASSERT_EQ(f.copies.size(), 1u);
  EXPECT_EQ(f.copies[0].first.text, "keeps");
  EXPECT_EQ(f.copies[0].second.text, "note");
  EXPECT_TRUE(f.logged("highlight/capture: captured 11 chars"));
  // Stays: back to the entry state with a fresh probe, which has run too.
  EXPECT_TRUE(f.hl->active());
  EXPECT_EQ(f.hl->state().kind, K::Idle);
  EXPECT_TRUE(f.scope.has_value());
  EXPECT_EQ(f.hl->busy(), 0u);
}

TEST(HighlightTest, ReturnWithoutSecondQueryCopiesTheAnchorAloneAndControlReturnLeaves) {
  Fake f;
  f.enter_with({kQuillon, kKeeps});
  f.type('q');
  f.type('k');
  f.press(Key::Return);
  f.press(Key::Return, /*ctrl=*/true);  // stay false
  f.run_jobs();
  ASSERT_EQ(f.copies.size(), 1u);
  EXPECT_EQ(f.copies[0].first.text, "keeps");
  EXPECT_EQ(f.copies[0].second.text, "keeps");
  EXPECT_FALSE(f.hl->active());
}

TEST(HighlightTest, EmptyQueryNeverMatches) {
  Fake f;
  f.enter_with({kQuillon});
  f.type('q');
  f.press(Key::Return);
  EXPECT_EQ(f.hl->state().kind, K::Query);
  EXPECT_TRUE(f.highlights.back()["rects"].empty());
}

TEST(HighlightTest, KeysWhileBusyQueueFoldAndReplayInOrder) {
  Fake f;
  f.enter_with({kQuillon, kKeeps});
  f.type('t');  // indent: busy until its thread ends
  ASSERT_EQ(f.hl->busy(), 1u);
  f.type('q');
  f.type('k');
  f.type('k');
  f.type('k');
  EXPECT_EQ(f.hl->queued(), 4u);
  f.run_jobs();
  EXPECT_EQ(f.calls, std::vector<std::string>{"indent"});
  EXPECT_EQ(f.hl->state().text, "kkk");
  EXPECT_TRUE(f.logged("highlight: queue: drained 4 entries"));

}

TEST(HighlightTest, NinthIdenticalPressStartsASecondEntry) {
  Fake f;
  f.enter_with({kQuillon});
  f.type('t');
  for (int i = 0; i < 9; ++i) f.type('e');
  f.type('z');
  // Two entries of "e" (8 and 1 presses) and "z": 16 entries leave room.
  for (char c : std::string("abcdfghjklmno")) f.type(c);
  EXPECT_EQ(f.hl->queued(), 23u);
  f.type('p');  // the 17th entry
  EXPECT_TRUE(f.logged("highlight: queue: full at 16 entries, key dropped"));
}

TEST(HighlightTest, SeventeenthKeyIsDroppedAndStaleKeysAreDiscarded) {
  Fake f;
  f.enter_with({kQuillon});
  f.type('t');
  for (char c : std::string("abcdefghjklmnopr")) f.type(c);
  EXPECT_EQ(f.hl->queued(), 16u);
  f.type('s');
  EXPECT_EQ(f.hl->queued(), 16u);
  EXPECT_TRUE(f.logged("highlight: queue: full at 16 entries, key dropped"));
  EXPECT_EQ(f.cues.back(), "10");

  f.clock->advance(std::chrono::seconds(6));
  f.run_jobs();
  EXPECT_EQ(f.hl->queued(), 0u);
  EXPECT_EQ(f.hl->state().kind, K::Idle);
  EXPECT_TRUE(f.logged("highlight: queue: discarded 16 entries (stale)"));
}

TEST(HighlightTest, FiveSecondsExactlyIsNotStale) {
  Fake f;
  f.enter_with({kQuillon});
  f.type('t');
  f.type('q');
  f.clock->advance(std::chrono::seconds(5));
  f.run_jobs();
  EXPECT_EQ(f.hl->state().kind, K::Query);
}

TEST(HighlightTest, ThreadThatCannotStartIsReportedAndBusyUndone) {
  Fake f;
  f.enter_with({kQuillon});
  f.spawn_fails = true;
  f.type('t');
  EXPECT_EQ(f.hl->busy(), 0u);
  EXPECT_TRUE(f.logged("highlight: highlight-indent: thread not started: no threads"));
  f.type('q');  // handled at once, not queued
  EXPECT_EQ(f.hl->state().kind, K::Query);
}

TEST(HighlightTest, ClickKindTabModifiersAndControl) {
  Fake f;
  f.enter_with({kQuillon});
  f.type('c');
  EXPECT_EQ(f.buffer(), "c\u00b7L ");
  f.press(Key::Tab);
  EXPECT_EQ(f.buffer(), "c\u00b7R ");
  f.press(Key::Tab);
  f.press(Key::Tab);
  EXPECT_EQ(f.buffer(), "c\u00b72x ");
  f.press(Key::Tab);
  EXPECT_EQ(f.buffer(), "c\u00b7L ");

  HighlightKey cmd;
  cmd.key = Key::Unknown;
  cmd.ch = 'x';
  cmd.cmd = true;
  f.hl->handle_key(cmd, false);
  HighlightKey ctrl = cmd;
  ctrl.cmd = false;
  ctrl.ctrl = true;
  f.hl->handle_key(ctrl, false);
  HighlightKey mod;
  mod.key = Key::ShiftLeft;
  f.hl->handle_key(mod, false);
  EXPECT_EQ(f.hl->state().text, "");
}

TEST(HighlightTest, BackspaceStepsBackFromRangeToQueryToIdle) {
  Fake f;
  f.enter_with({kQuillon, kKeeps});
  f.type('q');
  f.type('k');
  f.press(Key::Return);
  f.type('x');
  EXPECT_EQ(f.buffer(), "A\u2192qx");
  f.press(Key::Backspace);
  EXPECT_EQ(f.hl->state().kind, K::Range);
  f.press(Key::Backspace);
  EXPECT_EQ(f.hl->state().kind, K::Query);
  EXPECT_FALSE(f.hl->state().anchor.has_value());
  f.press(Key::Backspace);
  EXPECT_EQ(f.hl->state().kind, K::Idle);
  f.press(Key::Backspace);
  EXPECT_EQ(f.buffer(), "highlight");
}

TEST(HighlightTest, IdleLettersByInvoker) {
  struct Case {
    Invoker invoker;
    char letter;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {Invoker::Direct, 'i', {}},
      {Invoker::Madness, 'i', {"exit madness"}},
      {Invoker::PowerUser, 'i', {"exit power_user"}},
      {Invoker::Direct, 'm', {"enter madness"}},
      {Invoker::Madness, 'm', {}},
      {Invoker::PowerUser, 'm', {"exit power_user", "enter madness"}},
      {Invoker::Direct, 'p', {"enter power_user"}},
      {Invoker::Madness, 'p', {"exit madness", "enter power_user"}},
      {Invoker::PowerUser, 'p', {}},
      {Invoker::Direct, 'h', {}},
  };
  for (const auto& c : cases) {
    Fake f;
    f.settings.madness_enabled = f.settings.power_user_enabled = true;
    f.enter_with({kQuillon}, c.invoker);
    f.type(c.letter);
    f.run_jobs();  // live switches run on a thread of their own
    EXPECT_FALSE(f.hl->active()) << c.letter << int(c.invoker);
    EXPECT_EQ(f.calls, c.calls) << c.letter << int(c.invoker);
  }
  Fake off;  // a switched-off feature's letter does nothing
  off.enter_with({kQuillon});
  off.type('m');
  off.run_jobs();
  EXPECT_TRUE(off.hl->active());
}

TEST(HighlightTest, AutopickPicksASingleMatch) {
  Fake f;
  f.settings.autopick = true;
  f.enter_with({kQuillon, kKeeps, kNote});
  f.type('q');
  f.type('k');
  EXPECT_EQ(f.hl->state().kind, K::Range);
  f.type('n');  // Quillon and note
  EXPECT_TRUE(f.copies.empty());
  f.type('o');
  f.run_jobs();
  ASSERT_EQ(f.copies.size(), 1u);
  EXPECT_FALSE(f.hl->active());  // an autopick does not stay
}

TEST(HighlightTest, LabelledQueries) {
  Fake f;
  f.settings.labeled_query = true;
  f.settings.autoinit_query = true;
  f.enter_with({kQuillon, {"a", 0, 0, 5, 5}, kKeeps, kEvery});
  EXPECT_EQ(f.hl->state().kind, K::Query);
  const auto set = f.hl->labelled();
  ASSERT_EQ(set.size(), 3u);  // one-character words get no label
  EXPECT_EQ(set[0].label, "a");
  EXPECT_EQ(set[1].label, "s");
  f.type('z');  // starts no label: ignored
  EXPECT_EQ(f.hl->state().text, "");
  f.type('s');  // a single label: picked as the anchor
  EXPECT_EQ(f.hl->state().kind, K::Range);
  EXPECT_EQ(f.hl->state().anchor->text, "keeps");
  EXPECT_EQ(f.hl->labelled().size(), 2u);  // relabelled without the anchor
  EXPECT_EQ(f.highlights.back()["anchorIndices"], nlohmann::json::array({0}));
  f.type('s');
  f.run_jobs();
  ASSERT_EQ(f.copies.size(), 1u);
  EXPECT_EQ(f.copies[0].second.text, "every");
  // "i" leaves instead of typing a label.
  f.type('q');
  f.type('i');
  f.run_jobs();
  EXPECT_FALSE(f.hl->active());
}

TEST(HighlightTest, LabelledSetTruncationIsLogged) {
  Fake f;
  f.settings.labeled_query = true;
  std::vector<ScopeWord> many;
  for (int i = 0; i < 15700; ++i) many.push_back({"word", i, 0, 5, 5});
  f.enter_with(many);
  f.type('q');
  const size_t n = f.hl->labelled().size();
  EXPECT_EQ(n, 15625u);
  EXPECT_TRUE(f.logged("highlight: labeled set truncated: words=15700 labeled=" + std::to_string(n) +
                       " (bottom of scope dropped)"));
}

TEST(HighlightTest, ProbeFailureAndStaleProbe) {
  Fake f;
  f.capture = {false, {}, "", "OCR probe timed out after 7000ms"};
  f.enter_with({});
  EXPECT_TRUE(f.logged("highlight/scope: probe failed: OCR probe timed out after 7000ms"));
  EXPECT_FALSE(f.scope.has_value());
  f.type('q');
  f.type('a');
  EXPECT_TRUE(f.highlights.back()["rects"].empty());
  f.press(Key::Escape);  // still leaves
  f.run_jobs();
  EXPECT_FALSE(f.hl->active());

  Fake g;  // a probe overtaken by exit drops its result
  g.capture.words = {kQuillon};
  g.hl->enter(Invoker::Direct);
  g.hl->exit();
  g.hl->enter(Invoker::Direct);
  g.scope.reset();
  ASSERT_EQ(g.jobs.size(), 2u);
  auto stale = std::move(g.jobs.front());
  g.jobs.pop_front();
  g.capture.words = {kKeeps};
  stale();
  EXPECT_FALSE(g.scope.has_value());
  g.run_jobs();
  ASSERT_TRUE(g.scope.has_value());
  EXPECT_EQ(g.scope->front().text, "keeps");
}

TEST(HighlightTest, ImageModeSaysNone) {
  Fake f;
  f.enter_with({kQuillon});
  f.type('w');
  f.run_jobs();  // detection
  EXPECT_EQ(f.buffer(), "images: none");
  EXPECT_TRUE(f.logged("highlight/images: detect failed: Image detection only available on Windows"));
  EXPECT_EQ(f.highlights.back()["imageMode"], false);
  f.press(Key::Backspace);
  EXPECT_EQ(f.buffer(), "highlight");
}

TEST(HighlightTest, ImageModeLabelsPicksAndDrills) {
  Fake f;
  // A picture of two blocks one above the other, and a plain one beside it.
  auto cap = std::make_shared<ImageCapture>();
  cap->width = 400;
  cap->height = 200;
  cap->pixels.assign(400 * 200 * 4, 0xFF);
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 20; x < 60; ++x)
      if (y < 96 || y >= 104) std::fill_n(&cap->pixels[(static_cast<size_t>(y) * 400 + x) * 4], 3, 0);
  const ImageRegion picture{"", 0, 0, 200, 200}, plain{"", 300, 0, 100, 100};
  f.detection = ImageDetection{{picture, plain}, cap};
  f.enter_with({kQuillon});
  auto key = [&](char32_t c, bool space = false) {
    HighlightKey k;
    k.key = Key::Unknown;
    k.ch = c;
    k.space = space;
    f.hl->handle_key(k, false);
  };
  f.type('w');
  f.run_jobs();
  EXPECT_TRUE(f.logged("highlight/images: detected 2 image region(s)"));
  EXPECT_EQ(f.buffer(), "images (2)");
  auto drawn = f.highlights.back();
  EXPECT_EQ(drawn["labels"], nlohmann::json::array({"a", "s"}));
  EXPECT_EQ(drawn["drillable"], nlohmann::json::array({0}));  // only the picture has parts
  EXPECT_EQ(drawn["imageMode"], true);

  // Space with a label drills into the picture's parts; Backspace goes back up.
  key('a', true);
  EXPECT_TRUE(f.logged("highlight/images: drill 200x200 \u2192 2 children"));
  EXPECT_EQ(f.hl->drill_depth(), 1u);
  ASSERT_EQ(f.hl->images().size(), 2u);
  EXPECT_EQ(f.hl->images()[1].y, 100);
  f.press(Key::Backspace);
  EXPECT_EQ(f.hl->drill_depth(), 0u);
  EXPECT_EQ(f.hl->images().size(), 2u);

  // A label that no label starts with empties the typed label.
  key('z');
  EXPECT_EQ(f.hl->state().text, "");
  EXPECT_EQ(f.hl->state().kind, K::Images);

  // A drill into a region without parts ends as a pick: the copy fails
  // here, the region flashes, and image mode starts afresh.
  key('s', true);
  EXPECT_TRUE(f.logged("highlight/images: drill 100x100 terminal \u2192 capture"));
  f.run_jobs();
  ASSERT_EQ(f.copied_images.size(), 1u);
  EXPECT_EQ(f.copied_images[0].x, 300);
  EXPECT_TRUE(f.logged("highlight/images: image copy failed: Image copy only available on Windows"));
  bool flashed = false;
  for (const auto& h : f.highlights)
    if (h["rects"].size() == 1 && h["imageMode"] == true && h["anchorIndices"] == nlohmann::json::array({0}))
      flashed = true;
  EXPECT_TRUE(flashed);
  EXPECT_EQ(f.hl->state().kind, K::Images);
  EXPECT_EQ(f.hl->images().size(), 2u);  // detected again

  // Return picks the first image; at the top with nothing typed, Backspace
  // leaves image mode.
  f.press(Key::Return);
  f.run_jobs();
  EXPECT_EQ(f.copied_images.size(), 2u);
  f.press(Key::Backspace);
  EXPECT_EQ(f.hl->state().kind, K::Idle);
  EXPECT_TRUE(f.hl->images().empty());

  // A detection overtaken by Backspace drops its result.
  f.type('w');
  f.press(Key::Backspace);
  f.run_jobs();
  EXPECT_TRUE(f.hl->images().empty());
}

TEST(HighlightTest, ClickPickFlashesAndStaysInClick) {
  Fake f;
  f.enter_with({kQuillon, kKeeps});
  f.type('c');
  f.type('k');
  f.press(Key::Return);
  f.run_jobs();
  EXPECT_EQ(f.hl->state().kind, K::Click);
  bool flashed = false;
  for (const auto& h : f.highlights)
    if (h["rects"].size() == 1 && h["anchorIndices"] == nlohmann::json::array({0})) flashed = true;
  EXPECT_TRUE(flashed);
  // The word is clicked at its centre with the kind shown: L, then after
  // Tab, R.
  ASSERT_EQ(f.clicks.size(), 1u);
  EXPECT_EQ(f.clicks[0].kind, 0);
  EXPECT_EQ(f.clicks[0].x, 115);
  EXPECT_EQ(f.clicks[0].y, 20);
  f.press(Key::Tab);
  EXPECT_EQ(f.buffer(), "c\u00b7R ");
  f.type('q');
  f.type('u');
  f.press(Key::Return);
  f.run_jobs();
  ASSERT_EQ(f.clicks.size(), 2u);
  EXPECT_EQ(f.clicks[1].kind, 1);
  EXPECT_EQ(f.clicks[1].x, 45);
}

}  // namespace
}  // namespace quillon::highlight
