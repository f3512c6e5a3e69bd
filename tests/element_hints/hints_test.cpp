// The hints state: alphabet, labels, typing a label, erasing, the action
// modes, the clear and the activation record.
#include <gtest/gtest.h>

#include "desktop_session_log.h"
#include "element_hints/hints.h"
#include "element_hints/worker.h"
#include "shell/windows.h"
#include "fixture.h"
#include "host_tree.h"

using namespace quillon;
using namespace quillon::element_hints;

namespace {

TEST(Alphabet, KeepsAsciiLettersUpperCasedWithoutEIAndRepeats) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"ASDFGHJKLQWRTYUIOP", "ASDFGHJKLQWRTYUOP"},
      {"asdf", "ASDF"},
      {"a1 s-d\xc3\xa9" "f", "ASDF"},
      {"aAsSa", "AS"},
      {"eEiI", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(element_hints_sanitize_alphabet(c.in), c.out) << c.in;
}

std::vector<WalkEntry> entries(size_t n) {
  std::vector<WalkEntry> out;
  for (size_t i = 0; i < n; ++i) out.push_back({"AXButton", {}, {10.0 + i, 20, 30.4, 10.5}});
  return out;
}

TEST(Labels, OneLetterWhileTheyLastThenTwoAndNoMoreThanKSquared) {
  const std::string k = element_hints_sanitize_alphabet(kDefaultAlphabet);  // 17 letters
  struct Case {
    size_t n, kept;
    std::string first, last;
  } cases[] = {{1, 1, "A", "A"}, {17, 17, "A", "P"}, {18, 18, "AA", "SA"}, {289, 289, "AA", "PP"}, {300, 289, "AA", "PP"}};
  for (const auto& c : cases) {
    auto built = build_hint_items(entries(c.n), k);
    ASSERT_EQ(built.items.size(), c.kept) << c.n;
    EXPECT_EQ(built.entries.size(), c.kept);
    EXPECT_EQ(built.items.front().label, c.first) << c.n;
    EXPECT_EQ(built.items.back().label, c.last) << c.n;
    EXPECT_EQ(built.items.back().index, c.kept - 1);
  }
  // Pixels at scale 1: the origin as it is, the size rounded half away from zero.
  EXPECT_EQ(build_hint_items(entries(1), k).items[0].rect, (std::array<int32_t, 4>{10, 20, 30, 11}));
}

class Typing : public ::testing::Test {
 protected:
  quillon::testing::SessionLogCapture log_;
  quillon::testing::EventRecorder events_;
  uint64_t gen_ = 0;

  void SetUp() override {
    element_hints_reset_for_testing();
    // No overlay window, also after a test that activated on an application.
    shell::window_destroy(kOverlayLabel);
    ASSERT_TRUE(element_hints_begin(element_hints_sanitize_alphabet(kDefaultAlphabet), std::nullopt, gen_));
  }
  void TearDown() override { element_hints_reset_for_testing(); }

  void draw(size_t n, const std::string& alphabet = element_hints_sanitize_alphabet(kDefaultAlphabet)) {
    auto built = build_hint_items(entries(n), alphabet);
    ASSERT_TRUE(element_hints_draw(gen_, built.items));
  }
  std::vector<std::string> sent() const {
    std::vector<std::string> out;
    for (const auto& e : events_.events()) {
      EXPECT_EQ(e.target, std::optional<std::string>(kOverlayLabel)) << e.event;
      out.push_back(e.payload.is_string() ? e.event + " " + e.payload.get<std::string>() : e.event);
    }
    return out;
  }
};

TEST_F(Typing, EachDrawingSendsWhatAFreshPayloadHolds) {
  // Drawings in turn of more, fewer and as many hints, with labels of one,
  // two and three letters (two letters give 18 hints three-letter labels,
  // cut to 8), an empty one between and a later activation: each is written
  // into the last one's storage and must read as if built afresh.
  const std::string full = element_hints_sanitize_alphabet(kDefaultAlphabet);
  struct Case {
    size_t n;
    std::string alphabet;
  };
  for (const Case& c : {Case{20, full}, Case{300, full}, Case{5, full}, Case{0, full}, Case{18, full}, Case{18, "AB"},
                        Case{6, "ABC"}, Case{1, full}, Case{40, full}}) {
    if (c.n == 1) {  // a later activation draws into the same storage
      element_hints_clear();
      ASSERT_TRUE(element_hints_begin(full, std::nullopt, gen_));
    }
    auto built = build_hint_items(entries(c.n), c.alphabet);
    for (auto& h : built.items) {  // places and rectangles that differ from one drawing to the next
      h.index += static_cast<uint32_t>(c.n);
      h.rect = {int32_t(h.index) - 7, -int32_t(h.index), int32_t(3 * h.index), int32_t(c.n)};
    }
    const size_t before = events_.events().size();
    ASSERT_TRUE(element_hints_draw(gen_, built.items));
    const auto sent = events_.events();
    ASSERT_EQ(sent.size(), before + 1);
    const auto& e = sent.back();
    if (built.items.empty()) {
      EXPECT_EQ(e.event, "element-hints-empty");
      continue;
    }
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const auto& h : built.items) items.push_back(hint_meta_json(h));
    const auto origin = desktop_origin_pixels();
    const nlohmann::ordered_json fresh = {{"items", items}, {"originX", origin.first}, {"originY", origin.second}, {"gen", gen_}};
    EXPECT_EQ(e.event, "element-hints-draw");
    EXPECT_EQ(e.text, fresh.dump()) << c.n << " hints of " << c.alphabet;
  }
}

TEST_F(Typing, NarrowsFlashesAndPicksOnAFullLabel) {
  draw(20);  // AA..AP, SA, SS, SD
  element_hints_key('D');  // no label begins with D
  element_hints_key('e');  // not in the alphabet: nothing
  element_hints_key('a');
  element_hints_key('S');
  EXPECT_FALSE(element_hints_active());
  // The overlay window does not exist here, so the clear sends nothing.
  EXPECT_EQ(sent(), (std::vector<std::string>{"element-hints-draw", "element-hints-flash", "element-hints-narrow A"}));
  EXPECT_EQ(element_hints_generation(), gen_ + 1);
}

TEST_F(Typing, AMissStartsOverAndErasingNarrowsBack) {
  draw(20);
  for (char c : {'S', 'D'}) element_hints_key(c);  // SD picks
  EXPECT_FALSE(element_hints_active());

  ASSERT_TRUE(element_hints_begin("ASDF", std::nullopt, gen_));
  draw(6, "ASDF");  // AA AS AD AF SA SS
  element_hints_key('A');
  element_hints_key('Q');  // not in this alphabet
  element_hints_erase(false);
  EXPECT_EQ(element_hints_prefix(), "");
  element_hints_erase(false);  // nothing left to erase: no event
  element_hints_key('S');
  element_hints_key('F');  // SF matches nothing: flash, start over
  EXPECT_EQ(element_hints_prefix(), "");
  element_hints_key('S');
  element_hints_erase(true);
  EXPECT_TRUE(element_hints_active());
  auto s = sent();
  std::vector<std::string> tail(s.end() - 6, s.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"element-hints-narrow A", "element-hints-narrow ", "element-hints-narrow S",
                                            "element-hints-flash", "element-hints-narrow S", "element-hints-narrow "}));
}

TEST_F(Typing, ASingleItemPicksAtOnceAndModesCycleBackToDefault) {
  draw(1);
  std::vector<std::pair<std::string, std::string>> looks;
  for (int i = 0; i < 5; ++i) {
    element_hints_cycle_mode();
    auto e = events_.events().back();
    looks.emplace_back(e.payload["css"], e.payload["tag"]);
  }
  EXPECT_EQ(looks, (std::vector<std::pair<std::string, std::string>>{
                       {"left", "L"}, {"right", "R"}, {"middle", "M"}, {"double", "2\u00d7"}, {"default", ""}}));
  element_hints_key('A');
  EXPECT_FALSE(element_hints_active());
  EXPECT_EQ(element_hints_mode(), 0);
}

TEST_F(Typing, AnOldGenerationDrawsNothingAndTheRecordIsLoggedOnce) {
  EXPECT_FALSE(element_hints_draw(gen_ - 1, {}));
  EXPECT_FALSE(element_hints_drawn_generation(gen_));
  draw(0);
  EXPECT_EQ(sent(), std::vector<std::string>{"element-hints-empty"});
  element_hints_drawn_listener({{"gen", gen_}});
  element_hints_drawn_listener({{"gen", gen_}});
  element_hints_clear();
  element_hints_clear();
  EXPECT_EQ(quillon::testing::occurrences(log_.text(), "[element-hints] activation gen=" + std::to_string(gen_) + " "), 1) << log_.text();
  EXPECT_NE(log_.text().find("outcome=empty"), std::string::npos);
  EXPECT_NE(log_.text().find("kept=0 emit=+"), std::string::npos);
  EXPECT_NE(log_.text().find("painted=true"), std::string::npos);

  // A clear before the acknowledgement logs painted=false; the late
  // acknowledgement adds nothing.
  ASSERT_TRUE(element_hints_begin("ASDF", std::nullopt, gen_));
  draw(2, "ASDF");
  element_hints_clear();
  element_hints_drawn_listener({{"gen", gen_}});
  EXPECT_EQ(quillon::testing::occurrences(log_.text(), "[element-hints] activation gen=" + std::to_string(gen_) + " "), 1);
  EXPECT_NE(log_.text().find("outcome=drawn exe=- class=- key_to_activate=- cold_window=- overlay_shown=false"),
            std::string::npos)
      << log_.text();
  EXPECT_NE(log_.text().find("painted=false key_to_paint=-"), std::string::npos);
}

TEST_F(Typing, OnlyOneActivationWins) {
  uint64_t other = 0;
  EXPECT_FALSE(element_hints_begin("ASDF", std::nullopt, other));
  EXPECT_EQ(other, 0u);
}

}  // namespace
