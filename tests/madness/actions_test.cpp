// The modal-editing actions against the host's text field: each runner types
// into a simulated application on the manual clock (the clock moves on only
// once every posted key has reached the field), and the field's text and
// selection and the pasteboard are read afterwards. The pure parts (query
// search, pair ranges, the walk's offsets, rewind anchoring) have tables of
// their own.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "desktop_session_log.h"
#include "fixture.h"
#include "highlight/range_copy.h"
#include "madness/action_steps.h"
#include "madness/key_batches.h"
#include "madness/line_char_walk.h"
#include "madness/line_verbs.h"
#include "madness/madness_parts.h"
#include "madness/queries.h"
#include "madness/query_search.h"
#include "madness/rewind.h"
#include "madness/text_objects.h"
#include "core/utf8.h"
#include "platform/host/apps.h"
#include "platform/host/audio.h"
#include "platform/host/event_post.h"
#include "platform/host/pasteboard.h"
#include "platform/macos/ax/caret_probe.h"
#include "platform/macos/pasteboard/clipboard_text.h"
#include "platform/macos/pasteboard/pasteboard_access.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "typing_feedback/musical_notes.h"

using namespace quillon;
using namespace quillon::madness;
using namespace std::chrono_literals;
namespace host = platform::host;
namespace mac = platform::macos;

namespace {

constexpr char kUserClip[] = "the user's clip";
const std::string kThree = "alpha beta\ngamma delta\nepsilon";
const ScopeWord kAlpha{"alpha", 112, 240, 40, 16}, kBeta{"beta", 160, 240, 32, 16};

struct Field {
  std::string text;
  size_t start = 0, end = 0;
};

class HostField : public ::testing::Test {
 protected:
  quillon::testing::SessionLogCapture log_;
  quillon::testing::ManualClockScope clock_;

  void SetUp() override {
    (void)quillon::testing::test_app();
    mac::frontmost_app_observer_register();
  }
  void TearDown() override { host::apps_reset(); }

  int32_t launch(const std::string& text, size_t caret, host::AppOptions options = {}, size_t sel_end = SIZE_MAX) {
    host::apps_reset();
    host::AppLaunch l{"com.example.field", "Field", text, true};
    host::AppWindowSpec w;
    w.frame = {100, 200, 600, 400};
    l.windows = {w};
    l.options = options;
    auto pid = host::apps_launch(l);
    EXPECT_TRUE(pid.ok());
    host::apps_field_select(*pid, caret, sel_end == SIZE_MAX ? caret : sel_end);
    mac::caret_probe_reset();
    EXPECT_TRUE(mac::clipboard_set_text(kUserClip).ok());
    return *pid;
  }

  // Runs the action on a thread of its own; the clock moves on only while it
  // sleeps and after every posted event has been delivered.
  void drive(const std::function<void()>& action, std::chrono::milliseconds step = 5ms) {
    std::atomic<bool> done{false};
    std::thread t([&] {
      action();
      done = true;
    });
    const auto id = t.get_id();
    for (int i = 0; i < 400000 && !done; ++i) {
      if (clock_.clock().sleeping(id)) {
        host::event_wait_processed(host::event_post_last_ticket());
        clock_.clock().advance(step);
      } else {
        std::this_thread::sleep_for(20us);
      }
    }
    t.join();
    host::event_wait_processed(host::event_post_last_ticket());
  }

  Field field() {
    auto a = host::apps_frontmost();
    if (!a) return {};
    return {a->text, a->selection_start, a->selection_end};
  }
  std::string clip() { return mac::clipboard_get_text().value_or("<unreadable>"); }
};

struct Row {
  const char* name;
  std::string text;
  size_t caret;
  std::function<void()> action;
  std::string want_text;
  size_t want_caret;  // the selection is collapsed there (SIZE_MAX: not checked)
  std::string want_clip;  // kUserClip: restored
  host::AppOptions options{};
};

}  // namespace

TEST_F(HostField, CommandsLeaveTextSelectionAndPasteboardAsExpected) {
  using V = MadnessVerb;
  madness_connect({.copy_span = highlight::highlight_copy_span});
  const std::vector<Row> rows = {
      {"motion with count", kThree, 0, [] { madness_motion({}, kVkRight, 3, false); }, kThree, 3, kUserClip},
      {"goto-line", kThree, 5, [] { madness_goto_line(3); }, kThree, 23, kUserClip},
      {"forward query, hit at the caret", kThree, 6, [] { madness_query_forward("Be", 1); }, kThree, 6, kUserClip},
      {"forward query, second hit", kThree, 6, [] { madness_query_forward("TA", 2); }, kThree, 20, kUserClip},
      {"forward query, too few hits", kThree, 6, [] { madness_query_forward("ta", 3); }, kThree, 6, kUserClip},
      {"backward query, hits at 3 10 20", "xyzabcdefgabhijklmnoabpqr", 25, [] { madness_query_back("ab", 2); },
       "xyzabcdefgabhijklmnoabpqr", 10, kUserClip},
      {"backward query at the document start", kThree, 0, [] { madness_query_back("a", 1); }, kThree, 0, kUserClip},
      {"decomposed query on the caret's line", kThree, 1, [] { madness_query_decomposed("beta", 1); }, kThree, 6,
       kUserClip},
      {"decomposed query a line down", kThree, 1, [] { madness_query_decomposed("delta", 1); }, kThree, 17,
       kUserClip},
      {"copy a word forward", kThree, 0, [] { madness_verb_motion({kVkControlLeft}, kVkRight, 1, V::Copy); }, kThree,
       6, "alpha "},
      {"remove to the line end", kThree, 6, [] { madness_verb_motion({}, kVkEnd, 1, V::Remove); },
       "alpha \ngamma delta\nepsilon", 6, kUserClip},
      {"cut to the line end", kThree, 0, [] { madness_verb_motion({}, kVkEnd, 1, V::Cut); }, "\ngamma delta\nepsilon",
       0, "alpha beta"},
      {"remove to the line end at the line end", kThree, 10, [] { madness_verb_motion({}, kVkEnd, 1, V::Remove); },
       kThree, 10, kUserClip},
      {"remove left at the document start", kThree, 0, [] { madness_verb_motion({}, kVkLeft, 1, V::Remove); }, kThree,
       0, kUserClip},
      {"remove to the next line", kThree, 0, [] { madness_verb_goto_line(2, V::Remove); }, "gamma delta\nepsilon", 0,
       kUserClip},
      {"remove to the caret's own line", kThree, 3, [] { madness_verb_goto_line(1, V::Remove); }, kThree, 3,
       kUserClip},
      // A failed copy collapses to the left.
      {"copy to the caret's own line", kThree, 3, [] { madness_verb_goto_line(1, V::Copy); }, kThree, 2, kUserClip},
      {"inner pair", "f(a, [b])", 6, [] { madness_container_object(V::Copy, MadnessTextObject::InsideContainer); },
       "f(a, [b])", 7, "b"},
      {"pair with delimiters", "f(a, [b])", 6,
       [] { madness_container_object(V::Copy, MadnessTextObject::OutsideContainer); }, "f(a, [b])", 8, "[b]"},
      {"inner round pair from its start", "f(a, [b])", 2,
       [] { madness_container_object(V::Remove, MadnessTextObject::InsideContainer); }, "f()", 2, kUserClip},
      {"an empty pair", "g() x", 2, [] { madness_container_object(V::Remove, MadnessTextObject::InsideContainer); },
       "g() x", 2, kUserClip},
      {"copy a line", kThree, 3, [] { madness_line_verb(1, V::Copy); }, kThree, 0, "alpha beta\n"},
      {"copy two lines", kThree, 3, [] { madness_line_verb(2, V::Copy); }, kThree, 0, "alpha beta\ngamma delta\n"},
      {"cut the last line", kThree, 25, [] { madness_line_verb(1, V::Cut); }, "alpha beta\ngamma delta\n", 23,
       "epsilon\n"},
      // Lines without a line end at their end: the last-line case, with its line feed.
      {"copy the last line", kThree, 25, [] { madness_line_verb(1, V::Copy); }, kThree, 23, "epsilon\n"},
      {"copy two lines down to the last", kThree, 13, [] { madness_line_verb(2, V::Copy); }, kThree, 11,
       "gamma delta\nepsilon\n"},
      {"remove the last line", kThree, 25, [] { madness_line_verb(1, V::Remove); }, "alpha beta\ngamma delta\n", 23,
       kUserClip},
      {"remove a line", kThree, 13, [] { madness_line_verb(1, V::Remove); }, "alpha beta\nepsilon", 11, kUserClip},
      {"cut an empty last line", "one\n", 4, [] { madness_line_verb(1, V::Cut); }, "one\n", 4, kUserClip},
      {"copy an empty last line", "one\n", 4, [] { madness_line_verb(1, V::Copy); }, "one\n", 4, "\n"},
      {"change a line", kThree, 13, [] { madness_change_line(1); }, "alpha beta\n\nepsilon", 11, kUserClip},
      {"change an empty line", "one\n\ntwo", 4, [] { madness_change_line(1); }, "one\n\ntwo", 4, kUserClip},
      // Words on screen, in the field's grid (pixels).
      {"click a word", kThree, 0, [] { madness_word_click(180, 264); }, kThree, 17, kUserClip},
      {"copy up to a word", kThree, 0, [] { madness_word_verb(112, 256, 16, V::Copy); }, kThree, 11, "alpha beta\n"},
      {"remove up to a word", kThree, 0, [] { madness_word_verb(112, 256, 16, V::Remove); }, "gamma delta\nepsilon",
       0, kUserClip},
      {"remove between two words", kThree, 30,
       [] { madness_between_verb({"beta", 160, 240, 32, 16}, {"gamma", 112, 256, 40, 16}, V::Remove); },
       "alpha  delta\nepsilon", 6, kUserClip},
      // The span copy (highlight's range copy, as the wiring connects it):
      // the application's own copy, else the recognised words, else nothing.
      {"copy between two words", kThree, 30, [] { madness_between_verb(kAlpha, kBeta, std::nullopt); }, kThree,
       SIZE_MAX, "alpha beta"},
      {"copy between from the recognised words", kThree, 30,
       [] { madness_between_verb(kAlpha, kBeta, V::Copy, {kBeta, kAlpha}); }, kThree, SIZE_MAX, "alpha beta",
       {true, false}},
      {"copy between with nothing to copy", kThree, 30, [] { madness_between_verb(kAlpha, kBeta, V::Copy, {}); },
       kThree, SIZE_MAX, kUserClip, {true, false}},
      {"open below", kThree, 3, [] { madness_open_below(); }, "alpha beta\n\ngamma delta\nepsilon", 11, kUserClip},
      {"open above", kThree, 13, [] { madness_open_above(); }, "alpha beta\n\ngamma delta\nepsilon", 11, kUserClip},
      {"indent", kThree, 13, [] { madness_indent_line(1); }, "alpha beta\n\tgamma delta\nepsilon", 12, kUserClip},
      {"reverse tab", "a\n\tb", 3, [] { madness_tab_keys(true, 1); }, "a\nb", 2, kUserClip},
      // An application that ignores Command-C: nothing is deleted, the pasteboard comes back.
      {"copy where copy is ignored", kThree, 0, [] { madness_verb_motion({}, kVkEnd, 1, V::Copy); }, kThree, 0,
       kUserClip, {true, false}},
      {"remove where copy is ignored", kThree, 0, [] { madness_verb_motion({}, kVkEnd, 1, V::Remove); }, kThree, SIZE_MAX,
       kUserClip, {true, false}},
      {"cut a line where copy is ignored", kThree, 3, [] { madness_line_verb(1, V::Cut); }, kThree, SIZE_MAX, kUserClip,
       {true, false}},
      {"query where copy is ignored", kThree, 0, [] { madness_query_forward("delta", 1); }, kThree, 0, kUserClip,
       {true, false}},
  };
  for (const auto& r : rows) {
    launch(r.text, r.caret, r.options);
    drive(r.action);
    const Field f = field();
    EXPECT_EQ(f.text, r.want_text) << r.name;
    if (r.want_caret != SIZE_MAX) {
      EXPECT_EQ(f.start, r.want_caret) << r.name;
      EXPECT_EQ(f.end, r.want_caret) << r.name;
    }
    EXPECT_EQ(clip(), r.want_clip) << r.name;
  }
  // The empty last line, and the field that never copies.
  EXPECT_EQ(log_.count("madness/line", "cut/remove-line no-op (empty last row) count=1"), 2);
  // Typed query texts reach the log as lengths only.
  EXPECT_EQ(log_.text().find("query=TA"), std::string::npos);
  EXPECT_NE(log_.text().find("[madness] verb+motion copy failed (selection probe empty/unreadable) sim="),
            std::string::npos);
}

// The chord keys: each modifier pressed on its own with 10 ms after it, the
// taps in one batch held 25 ms (3 ms a tap from nine on, at most 90 ms),
// then every modifier released at once. The times are compared with the
// same taps sent as a plain batch (10 ms after it), so the key sender's own
// pauses drop out.
TEST_F(HostField, ChordKeysHoldTheModifiersAroundTheTapsAndReleaseThemTogether) {
  auto elapsed = [&](const std::function<void()>& action) {
    launch(kThree, 0);
    const auto t0 = clock_.clock().now();
    drive(action, 1ms);
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.clock().now() - t0).count();
  };
  struct Case {
    std::vector<uint16_t> modifiers;
    uint32_t n;
    size_t want_end;  // the selection from 0 (the caret without Shift)
    int64_t want_extra_ms;
  } cases[] = {
      {{}, 1, 1, 25 - 10},
      {{}, 9, 9, 27 - 10},
      {{}, 40, kThree.size(), 90 - 10},
      {{kVkShiftLeft}, 3, 3, 10 + 25 - 10},
      {{kVkShiftLeft, kVkShiftLeft}, 3, 3, 20 + 25 - 10},
  };
  for (const auto& c : cases) {
    const int64_t plain = elapsed([&] { (void)madness_send_taps(std::vector<uint16_t>(c.n, kVkRight)); });
    const int64_t chord = elapsed([&] { EXPECT_TRUE(madness_chord_keys(c.modifiers, kVkRight, c.n).ok()); });
    EXPECT_EQ(chord - plain, c.want_extra_ms) << c.modifiers.size() << " modifiers, " << c.n << " taps";
    EXPECT_EQ(field().start, c.modifiers.empty() ? c.want_end : 0u) << c.n;
    EXPECT_EQ(field().end, c.want_end) << c.n;
  }
  // No modifier is left held for the keys that follow.
  launch(kThree, 0);
  drive([] { (void)madness_send_taps({kVkRight}); });
  EXPECT_EQ(field().start, 1u);
  EXPECT_EQ(field().end, 1u);
}

// A line verb whose selection cannot be read back pops its failure without
// the failure cue and deletes nothing; a verb over a motion plays the cue
// with its pop.
TEST_F(HostField, LineVerbsThatCannotReadTheirSelectionFailWithoutTheCue) {
  host::audio_reset();
  host::audio_select_device(host::AudioDevice::Record);
  typing_feedback::musical_notes_reset_for_testing();
  typing_feedback::musical_notes_audio_init(true, 100);
  struct Case {
    const char* name;
    std::function<void()> action;
    size_t cues;
  } cases[] = {
      {"copy a line", [] { madness_line_verb(1, MadnessVerb::Copy); }, 0},
      {"cut a line", [] { madness_line_verb(1, MadnessVerb::Cut); }, 0},
      {"remove a line", [] { madness_line_verb(1, MadnessVerb::Remove); }, 0},
      {"copy to the line end", [] { madness_verb_motion({}, kVkEnd, 1, MadnessVerb::Copy); }, 1},
  };
  auto& pb = host::general_pasteboard_host();
  for (const auto& c : cases) {
    launch(kThree, 3);
    host::audio_recorded_clear();
    pb.set_faults({.library_read_error = "unreadable"});
    drive(c.action);
    pb.set_faults({});
    EXPECT_EQ(host::audio_recorded().size(), c.cues) << c.name;
    EXPECT_EQ(field().text, kThree) << c.name;
    EXPECT_EQ(clip(), kUserClip) << c.name;
  }
  EXPECT_EQ(log_.count("madness/line", "copy-line: selection probes failed; aborted"), 1);
  EXPECT_EQ(log_.count("madness/line", "cut/remove-line: selection probes failed; aborted without deleting"), 2);
  typing_feedback::musical_notes_reset_for_testing();
  host::audio_reset();
}

TEST_F(HostField, WordObjectsExtendByWholeWordsUpToFifty) {
  struct W {
    uint32_t count;
    MadnessTextObject kind;
    std::string clip;
  };
  for (const auto& w : std::vector<W>{{1, MadnessTextObject::InsideWord, "alpha"},
                                      {1, MadnessTextObject::OutsideWord, "alpha "},
                                      {3, MadnessTextObject::InsideWord, "alpha beta\ngamma "},
                                      {60, MadnessTextObject::InsideWord, "alpha beta\ngamma delta\n"}}) {
    launch(kThree, 1);
    drive([&] { madness_word_object(w.count, MadnessVerb::Copy, w.kind); });
    EXPECT_EQ(clip(), w.clip) << w.count;
    EXPECT_EQ(field().text, kThree);
  }
  // Removing the word deletes it and gives the pasteboard back.
  launch(kThree, 7);
  drive([] { madness_word_object(1, MadnessVerb::Remove, MadnessTextObject::InsideWord); });
  EXPECT_EQ(field().text, "alpha \ngamma delta\nepsilon");
  EXPECT_EQ(clip(), kUserClip);
}

TEST_F(HostField, LineCharacterWalk) {
  const std::string line = "one two three\nfour";
  // Forward to the second "t" from the start: just before it.
  launch(line, 0);
  drive([] { madness_line_char_walk(2, U'T', Direction::Forward, std::nullopt); });
  EXPECT_EQ(field().start, 8u);
  EXPECT_EQ(clip(), kUserClip);
  // From just before a "t", the next one.
  launch(line, 4);
  drive([] { madness_line_char_walk(1, U't', Direction::Forward, std::nullopt); });
  EXPECT_EQ(field().start, 8u);
  // Backward: just after the target.
  launch(line, 13);
  drive([] { madness_line_char_walk(1, U'o', Direction::Backward, std::nullopt); });
  EXPECT_EQ(field().start, 7u);
  // Remove up to the target.
  launch(line, 0);
  drive([] { madness_line_char_walk(1, U'w', Direction::Forward, MadnessVerb::Remove); });
  EXPECT_EQ(field().text, "wo three\nfour");
  EXPECT_EQ(clip(), kUserClip);
  // Copy back to it: the pasteboard keeps the copy.
  launch(line, 13);
  drive([] { madness_line_char_walk(1, U'w', Direction::Backward, MadnessVerb::Copy); });
  EXPECT_EQ(clip(), "o three");
  EXPECT_EQ(field().text, line);
  // At the line end a forward walk has nothing to probe.
  launch(line, 13);
  drive([] { madness_line_char_walk(1, U'o', Direction::Forward, MadnessVerb::Remove); });
  EXPECT_EQ(field().text, line);
  EXPECT_EQ(clip(), kUserClip);
  EXPECT_EQ(log_.count("madness/linechar",
                       "bail: empty edge probe (caret already at the probed line edge) verb=0"),
            1);
  // A target that is not on the line.
  launch(line, 0);
  drive([] { madness_line_char_walk(1, U'z', Direction::Forward, MadnessVerb::Remove); });
  EXPECT_EQ(field().text, line);
  EXPECT_EQ(field().start, 0u);
  // A field that copies the whole line with nothing selected: a backward
  // walk from the line end still finds its target.
  launch(line, 13, {false, true});
  drive([] { madness_line_char_walk(1, U'w', Direction::Backward, MadnessVerb::Remove); });
  EXPECT_EQ(field().text, "one tw\nfour");
  EXPECT_EQ(clip(), kUserClip);
  // An application that ignores Command-C: nothing is deleted.
  launch(line, 0, {true, false});
  drive([] { madness_line_char_walk(1, U'w', Direction::Forward, MadnessVerb::Remove); });
  EXPECT_EQ(field().text, line);
  EXPECT_EQ(clip(), kUserClip);
  // The target reaches the log as its length only.
  EXPECT_EQ(log_.text().find("target=w"), std::string::npos);
}

TEST(MadnessSteps, TwoProbesNeverShareASentinel) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string s = madness_sentinel_text();
    EXPECT_EQ(s.rfind("\u200Bmadness-cut-sentinel-", 0), 0u);
    EXPECT_TRUE(seen.insert(s).second) << s;
  }
}

TEST(MadnessQuerySearch, NormalisesLowersAndCountsHits) {
  EXPECT_EQ(query_normalize_line_ends("a\r\nb\rc\u2028d\u000Be"), "a\nb\nc\nd\ne");
  EXPECT_EQ(query_lower("ÉCOLE Straße"), "école straße");
  auto f = query_find_forward("xx ab ab ab", "ab", 2);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->chars, 6u);
  EXPECT_FALSE(query_find_forward("ab", "ab", 2));
  EXPECT_FALSE(query_find_forward("ab", "", 1));
  // Overlapping text counts hits that do not overlap.
  EXPECT_FALSE(query_find_forward("aaa", "aa", 2));
  auto b = query_find_backward("xyzabcdefgabhijklmnoabpqr", "ab", 2);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->chars, 10u);
  EXPECT_FALSE(query_find_backward("xyzab", "ab", 2));
  auto c = query_find_forward("ñu é\nañé", "é", 2);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->chars, 7u);  // characters, not bytes
  const LineColumn lc = query_line_column("ab\ncd\nxyz", 7);
  EXPECT_EQ(lc.line_delta, 2u);
  EXPECT_EQ(lc.col, 1u);
}

TEST(MadnessTextObjects, ContainerRangeTable) {
  struct C {
    const char* line;
    size_t caret;
    bool delimiters;
    std::optional<std::pair<size_t, size_t>> want;
  };
  using P = std::pair<size_t, size_t>;
  const std::vector<C> cases = {
      {"f(a, [b])", 6, false, P{6, 7}},
      {"f(a, [b])", 6, true, P{5, 8}},
      {"f(a, [b])", 2, false, P{2, 8}},
      {"f(a, [b])", 2, true, P{1, 9}},
      // A quoted word inside brackets: the shorter span wins.
      {"call(\"it\", x)", 7, false, P{6, 8}},
      {"call(\"it\", x)", 11, false, P{5, 12}},
      {"g()", 2, false, std::nullopt},
      {"g()", 2, true, P{1, 3}},
      {"no pairs here", 3, false, std::nullopt},
      // Nested pairs of one kind by depth.
      {"((a) b)", 5, false, P{1, 6}},
      {"`x` and `y`", 9, false, P{9, 10}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(textobj_container_range(core::utf8_to_u32(c.line), c.caret, c.delimiters), c.want)
        << c.line << " @" << c.caret << (c.delimiters ? " with delimiters" : "");
}

TEST(MadnessLineChar, OffsetSkipsATargetTouchingTheCaret) {
  const std::u32string p = U"tot Tat";
  EXPECT_EQ(line_char_offset(p, U't', 1, Direction::Forward), std::optional<size_t>(2));
  EXPECT_EQ(line_char_offset(p, U'T', 2, Direction::Forward), std::optional<size_t>(2));
  EXPECT_EQ(line_char_offset(p, U'T', 3, Direction::Forward), std::optional<size_t>(4));
  EXPECT_EQ(line_char_offset(p, U't', 1, Direction::Backward), std::optional<size_t>(2));
  EXPECT_EQ(line_char_offset(p, U'x', 1, Direction::Forward), std::nullopt);
  EXPECT_EQ(line_char_offset(U"ÉéE", U'é', 1, Direction::Forward), std::optional<size_t>(1));
}
