#include "madness/commands.h"

#include <fmt/format.h>

#include "core/utf8.h"

namespace quillon::madness {

namespace {

const char* verb_name(MadnessVerb v) {
  static constexpr const char* kNames[] = {"Remove", "Copy", "Cut", "Paste", "Insert", "Undo",
                                           "Redo", "Change", "OpenBelow", "OpenAbove", "Highlight"};
  return kNames[static_cast<size_t>(v)];
}

const char* dir_name(Direction d) { return d == Direction::Forward ? "Forward" : "Backward"; }

const char* object_name(MadnessTextObject o) {
  static constexpr const char* kNames[] = {"InsideWord", "OutsideWord", "InsideContainer", "OutsideContainer"};
  return kNames[static_cast<size_t>(o)];
}

std::string motion_debug(const MadnessMotion& m) {
  using K = MadnessMotion::Kind;
  static constexpr const char* kNames[] = {"Left", "Down", "Up", "Right", "WordForward", "WordBackward",
                                           "LineStart", "LineEnd", "DocStart", "DocEnd"};
  switch (m.kind) {
    case K::LineChar: {
      std::string ch;
      core::append_utf8(ch, m.ch);
      return fmt::format("LineChar {{ ch: '{}', dir: {} }}", ch, dir_name(m.dir));
    }
    case K::RepeatLastQuery: return fmt::format("RepeatLastQuery {{ dir: {} }}", dir_name(m.dir));
    case K::GotoLine: return fmt::format("GotoLine {{ line: {} }}", m.line);
    default: return kNames[static_cast<size_t>(m.kind)];
  }
}

}  // namespace

bool verb_is_standalone(MadnessVerb v) {
  switch (v) {
    case MadnessVerb::Paste:
    case MadnessVerb::Insert:
    case MadnessVerb::Undo:
    case MadnessVerb::Redo:
    case MadnessVerb::OpenBelow:
    case MadnessVerb::OpenAbove:
      return true;
    default:
      return false;
  }
}

std::string madness_command_debug(const MadnessCommand& c) {
  using K = MadnessCommand::Kind;
  switch (c.kind) {
    case K::Motion: return fmt::format("Motion {{ motion: {}, count: {} }}", motion_debug(c.motion), c.count);
    case K::VerbWithMotion:
      return fmt::format("VerbWithMotion {{ verb: {}, motion: {}, count: {} }}", verb_name(c.verb),
                         motion_debug(c.motion), c.count);
    case K::VerbWithTextObject:
      return fmt::format("VerbWithTextObject {{ verb: {}, object: {}, count: {} }}", verb_name(c.verb),
                         object_name(c.object), c.count);
    case K::VerbLine: return fmt::format("VerbLine {{ verb: {}, count: {} }}", verb_name(c.verb), c.count);
    case K::VerbStandalone: return fmt::format("VerbStandalone {{ verb: {}, count: {} }}", verb_name(c.verb), c.count);
    case K::RepeatLast: return fmt::format("RepeatLast {{ count: {} }}", c.count);
    case K::Rewind: return "Rewind";
    case K::Parser: return fmt::format("Parser {{ count: {} }}", c.count);
    case K::Indent: return fmt::format("Indent {{ dir: {}, count: {} }}", dir_name(c.dir), c.count);
    case K::Tab: return fmt::format("Tab {{ dir: {}, count: {} }}", dir_name(c.dir), c.count);
    case K::Cancel: return "Cancel";
  }
  return "Cancel";
}

const char* madness_state_name(MadnessParserState::Kind k) {
  static constexpr const char* kNames[] = {"Idle",   "Count",        "PendingVerb", "PendingVerbCount",
                                           "PendingVerbL", "QInput", "PendingVerbQ", "LInput",
                                           "QBetweenA", "QBetweenB"};
  return kNames[static_cast<size_t>(k)];
}

bool madness_state_is_query(MadnessParserState::Kind k) {
  using S = MadnessParserState::Kind;
  return k == S::QInput || k == S::PendingVerbQ || k == S::QBetweenA || k == S::QBetweenB;
}

bool madness_state_takes_text(MadnessParserState::Kind k) {
  using S = MadnessParserState::Kind;
  return madness_state_is_query(k) || k == S::PendingVerbL || k == S::LInput;
}

}  // namespace quillon::madness
