// The command language of modal editing: verbs, motions, text objects, the
// commands the parser produces and the parser's states. Plain values; the
// parser (parser.h) turns keys into them and the mode carries them out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillon::madness {

enum class Direction : uint8_t { Forward = 0, Backward = 1 };

// In this order; the numbers are the verbs' numbers (11 is "no verb").
enum class MadnessVerb : uint8_t {
  Remove, Copy, Cut, Paste, Insert, Undo, Redo, Change, OpenBelow, OpenAbove, Highlight
};
inline constexpr uint8_t kNoVerb = 11;

// Paste, Insert, Undo, Redo, OpenBelow and OpenAbove act at once; the others
// wait for a motion, a text object or the doubled verb key.
bool verb_is_standalone(MadnessVerb v);

enum class MadnessTextObject : uint8_t { InsideWord, OutsideWord, InsideContainer, OutsideContainer };

struct MadnessMotion {
  enum class Kind : uint8_t {
    Left, Down, Up, Right, WordForward, WordBackward, LineStart, LineEnd, DocStart, DocEnd,
    LineChar,         // ch, dir: the next occurrence of a character on the line
    RepeatLastQuery,  // dir
    GotoLine,         // line
  };
  Kind kind = Kind::Left;
  char32_t ch = 0;
  Direction dir = Direction::Forward;
  uint32_t line = 0;

  static MadnessMotion of(Kind k) { return MadnessMotion{k, 0, Direction::Forward, 0}; }
  bool operator==(const MadnessMotion&) const = default;
};

struct MadnessCommand {
  enum class Kind : uint8_t {
    Motion,              // motion, count
    VerbWithMotion,      // verb, motion, count
    VerbWithTextObject,  // verb, object, count
    VerbLine,            // verb, count
    VerbStandalone,      // verb, count
    RepeatLast,          // count
    Rewind,
    Parser,              // count
    Indent,              // dir, count
    Tab,                 // dir, count
    Cancel,
  };
  Kind kind = Kind::Cancel;
  MadnessVerb verb = MadnessVerb::Remove;
  MadnessMotion motion;
  MadnessTextObject object = MadnessTextObject::InsideWord;
  Direction dir = Direction::Forward;
  uint32_t count = 0;
  bool operator==(const MadnessCommand&) const = default;
};

// The command's debug text, for the "action: " log line: the variant's name
// with its fields, such as "VerbWithMotion { verb: Remove, motion: Left, count: 6 }".
std::string madness_command_debug(const MadnessCommand& c);

struct MadnessParserState {
  enum class Kind : uint8_t {
    Idle,
    Count,             // count
    PendingVerb,       // verb, count
    PendingVerbCount,  // verb, verb_count, motion_count
    PendingVerbL,      // verb, count, dir
    QInput,            // dir, count, buffer
    PendingVerbQ,      // verb, count, buffer
    LInput,            // count, dir
    QBetweenA,         // verb (optional), buffer
    QBetweenB,         // verb (optional), buffer
  };
  Kind kind = Kind::Idle;
  std::optional<MadnessVerb> verb;
  uint32_t count = 0;
  uint32_t verb_count = 0;
  uint32_t motion_count = 0;
  Direction dir = Direction::Forward;
  std::string buffer;  // typed query text (UTF-8)
  bool operator==(const MadnessParserState&) const = default;
};

const char* madness_state_name(MadnessParserState::Kind k);
// QInput, PendingVerbQ, QBetweenA, QBetweenB.
bool madness_state_is_query(MadnessParserState::Kind k);
// The query states and PendingVerbL, LInput: letters are text, not commands.
bool madness_state_takes_text(MadnessParserState::Kind k);

}  // namespace quillon::madness
