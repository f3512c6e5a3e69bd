#include <gtest/gtest.h>

#include "madness/parser.h"

namespace quillon::madness {
namespace {

using C = MadnessCommand::Kind;
using S = MadnessParserState::Kind;
using MK = MadnessMotion::Kind;

// One typed key: the character as typed; upper-case letters mean Shift.
struct Typed {
  MadnessParserState state;
  std::vector<MadnessCommand> commands;  // every command, Cancel included
};

Typed feed(std::string_view keys, const MadnessBindings& b = madness_bindings_build({}, {})) {
  Typed r;
  for (char k : keys) {
    bool shift = k >= 'A' && k <= 'Z';
    char32_t ch = shift ? static_cast<char32_t>(k + 32) : static_cast<char32_t>(k);
    ParseResult p = madness_parse_key(std::move(r.state), ch, b, shift);
    r.state = std::move(p.state);
    if (p.command) r.commands.push_back(*p.command);
  }
  return r;
}

struct Case {
  const char* keys;
  const char* command;  // debug text of the last command, "" for none
  S end;
};

class ParserTable : public ::testing::TestWithParam<Case> {};

TEST_P(ParserTable, KeysGiveCommand) {
  const Case& c = GetParam();
  Typed r = feed(c.keys);
  std::string last = r.commands.empty() ? "" : madness_command_debug(r.commands.back());
  EXPECT_EQ(last, c.command) << "keys " << c.keys;
  EXPECT_EQ(r.state.kind, c.end) << "keys " << c.keys;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParserTable,
    ::testing::Values(
        Case{"3s", "Motion { motion: Left, count: 3 }", S::Idle},
        Case{"0", "", S::Idle},  // "0" is no count start; unbound by default
        Case{"1234", "", S::Count},
        Case{"12345", "Cancel", S::Idle},
        Case{"rr", "VerbLine { verb: Remove, count: 1 }", S::Idle},
        Case{"2r3s", "VerbWithMotion { verb: Remove, motion: Left, count: 6 }", S::Idle},
        Case{"cw", "VerbWithTextObject { verb: Copy, object: InsideWord, count: 1 }", S::Idle},
        Case{"cW", "VerbWithTextObject { verb: Copy, object: OutsideWord, count: 1 }", S::Idle},
        Case{"cb", "VerbWithTextObject { verb: Copy, object: InsideContainer, count: 1 }", S::Idle},
        Case{"cB", "VerbWithTextObject { verb: Copy, object: OutsideContainer, count: 1 }", S::Idle},
        Case{"5E", "Motion { motion: DocStart, count: 1 }", S::Idle},
        Case{"4A", "Motion { motion: GotoLine { line: 4 }, count: 1 }", S::Idle},
        Case{"A", "", S::Idle},
        Case{"r3A", "VerbWithMotion { verb: Remove, motion: GotoLine { line: 3 }, count: 1 }", S::Idle},
        Case{"r2D", "VerbWithMotion { verb: Remove, motion: DocEnd, count: 1 }", S::Idle},
        Case{"rlX", "VerbWithMotion { verb: Remove, motion: LineChar { ch: 'x', dir: Forward }, count: 1 }", S::Idle},
        Case{"rL", "", S::PendingVerbL},
        Case{"rv", "Cancel", S::Idle},
        Case{"CC", "Cancel", S::Idle},  // the doubled-verb test looks at unshifted base keys only
        Case{"v", "VerbStandalone { verb: Paste, count: 1 }", S::Idle},
        Case{"3z", "VerbStandalone { verb: Undo, count: 3 }", S::Idle},
        Case{"O", "VerbStandalone { verb: OpenAbove, count: 1 }", S::Idle},
        Case{"2l;", "Motion { motion: LineChar { ch: ';', dir: Forward }, count: 2 }", S::Idle},
        Case{"L", "", S::LInput},
        Case{"qab", "", S::QInput},
        Case{"rqab", "", S::PendingVerbQ},
        Case{"rN", "VerbWithMotion { verb: Remove, motion: RepeatLastQuery { dir: Backward }, count: 1 }", S::Idle},
        Case{"Q", "", S::QBetweenA},
        Case{"cQ", "", S::QBetweenA},
        Case{"2t", "Indent { dir: Forward, count: 2 }", S::Idle},
        Case{"T", "Indent { dir: Backward, count: 1 }", S::Idle},
        Case{"4p", "Parser { count: 4 }", S::Idle},
        Case{"3.", "RepeatLast { count: 3 }", S::Idle},
        Case{"2F", "Motion { motion: WordForward, count: 2 }", S::Idle},
        Case{"9y", "Cancel", S::Idle},  // an unbound key after a count
        Case{"ry", "Cancel", S::Idle},
        Case{"r0", "Cancel", S::Idle},  // "0" is no motion count (and unbound)
        Case{"r9999s", "VerbWithMotion { verb: Remove, motion: Left, count: 9999 }", S::Idle},
        Case{"r99999", "Cancel", S::Idle},
        Case{"9999r9999s", "VerbWithMotion { verb: Remove, motion: Left, count: 99980001 }", S::Idle}));

TEST(Parser, QueryTextCollectsLettersAndCommandKeysAlike) {
  Typed r = feed("3qRaS.");
  ASSERT_EQ(r.state.kind, S::QInput);
  EXPECT_EQ(r.state.count, 3u);
  EXPECT_EQ(r.state.buffer, "ras.");
  EXPECT_TRUE(r.commands.empty());
  // Non-ASCII text joins the buffer as UTF-8.
  ParseResult p = madness_parse_key(r.state, U'\u00e9', madness_bindings_build({}, {}), false);
  EXPECT_EQ(p.state.buffer, "ras.\u00e9");
}

TEST(Parser, LineCharTakesAnyCharacter) {
  auto b = madness_bindings_build({}, {});
  Typed r = feed("l");
  ParseResult p = madness_parse_key(r.state, U'\u00f1', b, false);
  ASSERT_TRUE(p.command);
  EXPECT_EQ(p.command->motion, (MadnessMotion{MK::LineChar, U'\u00f1', Direction::Forward, 0}));
  EXPECT_EQ(p.state.kind, S::Idle);
}

TEST(Parser, OverridesChangeWhatKeysDo) {
  // "delimiters" moves the container key; the Shift layer takes an override.
  auto b = madness_bindings_build({{"delimiters", "k"}, {"verb_copy", "shift:y"}, {"left", " "}}, {});
  EXPECT_EQ(madness_command_debug(feed("rk", b).commands.back()),
            "VerbWithTextObject { verb: Remove, object: InsideContainer, count: 1 }");
  EXPECT_EQ(madness_command_debug(feed("rb", b).commands.back()), "Cancel");
  EXPECT_EQ(feed("Y", b).state.kind, S::PendingVerb);
  EXPECT_TRUE(feed("s", b).commands.empty());  // "left" unbound: nothing
  // A copy bound only in the Shift layer has no whole-line form.
  EXPECT_EQ(madness_command_debug(feed("YY", b).commands.back()), "Cancel");
}

}  // namespace
}  // namespace quillon::madness
