#include <gtest/gtest.h>

#include "madness/parser.h"
#include "madness/texts.h"

namespace quillon::madness {
namespace {

using S = MadnessParserState::Kind;
using MK = MadnessMotion::Kind;

MadnessParserState st(S kind, std::optional<MadnessVerb> verb = std::nullopt, uint32_t count = 1,
                      Direction dir = Direction::Forward, std::string buffer = {}) {
  MadnessParserState s;
  s.kind = kind;
  s.verb = verb;
  s.count = count;
  s.dir = dir;
  s.buffer = std::move(buffer);
  return s;
}

TEST(BufferText, EachStateWithTheBoundKeys) {
  auto d = madness_bindings_build({}, {});
  MadnessParserState pvc = st(S::PendingVerbCount, MadnessVerb::Cut);
  pvc.verb_count = 2;
  pvc.motion_count = 15;
  MadnessParserState pvc1 = pvc;
  pvc1.verb_count = 1;
  struct Row {
    MadnessParserState state;
    const char* text;
  } rows[] = {
      {st(S::Idle), ""},
      {st(S::Count, std::nullopt, 42), "42"},
      {st(S::PendingVerb, MadnessVerb::Remove), "r"},
      {st(S::PendingVerb, MadnessVerb::Change, 3), "3c"},
      {pvc, "2x15"},
      {pvc1, "x15"},
      {st(S::PendingVerbL, MadnessVerb::Copy, 2), "2cl"},
      {st(S::PendingVerbL, MadnessVerb::Copy, 1, Direction::Backward), "cL"},
      {st(S::QInput, std::nullopt, 1, Direction::Forward, "foo"), "qfoo"},
      {st(S::QInput, std::nullopt, 4, Direction::Backward, "ab"), "4qab"},
      {st(S::PendingVerbQ, MadnessVerb::Remove, 2, Direction::Forward, "x"), "2rqx"},
      {st(S::LInput, std::nullopt, 3, Direction::Backward), "3L"},
      {st(S::LInput, std::nullopt, 1), "l"},
      {st(S::QBetweenA, std::nullopt, 0, Direction::Forward, "ab"), "Qab"},
      {st(S::QBetweenB, MadnessVerb::Copy, 0, Direction::Forward, "ab"), "cQ\u2026ab"},
      {st(S::PendingVerb, MadnessVerb::OpenAbove), "o"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(madness_buffer_text(r.state, d), r.text) << madness_state_name(r.state.kind);

  // Rebound keys are shown; an unbound action falls back to its letter.
  auto b = madness_bindings_build({{"query", "k"}, {"verb_remove", "base:;"}, {"query_between", "shift:w"},
                                   {"line_char_back", ""}, {"space_query_back", "shift:j"}},
                                  {});
  EXPECT_EQ(madness_buffer_text(st(S::PendingVerbQ, MadnessVerb::Remove, 2, Direction::Forward, "x"), b), "2;kx");
  EXPECT_EQ(madness_buffer_text(st(S::QBetweenB, std::nullopt, 0, Direction::Forward, "z"), b), "W\u2026z");
  EXPECT_EQ(madness_buffer_text(st(S::LInput, std::nullopt, 1, Direction::Backward), b), "L");
  EXPECT_EQ(madness_buffer_text(st(S::QInput, std::nullopt, 1, Direction::Backward), b), "j");
}

TEST(BufferText, FollowsTheParser) {
  auto b = madness_bindings_build({}, {});
  MadnessParserState s;
  std::string shown;
  for (char32_t ch : {U'2', U'r', U'3'}) {
    s = madness_parse_key(std::move(s), ch, b, false).state;
    shown += madness_buffer_text(s, b) + "|";
  }
  EXPECT_EQ(shown, "2|2r|2r3|");
}

TEST(Texts, MotionNamesAndVerbLabels) {
  EXPECT_EQ(madness_motion_name(MadnessMotion::of(MK::Left)), "left");
  EXPECT_EQ(madness_motion_name(MadnessMotion::of(MK::WordBackward)), "word back");
  EXPECT_EQ(madness_motion_name(MadnessMotion::of(MK::DocEnd)), "document end");
  EXPECT_EQ(madness_motion_name(MadnessMotion::of(MK::RepeatLastQuery)), "repeat last query");
  EXPECT_EQ(madness_motion_name({MK::LineChar, U'\u00e9', Direction::Forward, 0}), "to '\u00e9' on line");
  EXPECT_EQ(madness_motion_name({MK::LineChar, U'x', Direction::Backward, 0}), "back to 'x' on line");
  EXPECT_EQ(madness_motion_name({MK::GotoLine, 0, Direction::Forward, 12}), "line 12");
  EXPECT_EQ(madness_verb_label(0), "Remove");
  EXPECT_EQ(madness_verb_label(4), "Insert (exit)");
  EXPECT_EQ(madness_verb_label(9), "Open line above");
  EXPECT_EQ(madness_verb_label(10), "Select");
  EXPECT_EQ(madness_verb_label(11), "");
}

}  // namespace
}  // namespace quillon::madness
