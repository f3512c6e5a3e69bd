#include "madness/texts.h"

#include "core/utf8.h"

namespace quillon::madness {

namespace {

using S = MadnessParserState::Kind;

std::string key_or(const MadnessBindings& b, std::string_view action, char fallback, bool upper_letter) {
  char k = madness_key_for_action(b, action).value_or(fallback);
  if (upper_letter && k >= 'a' && k <= 'z') k = static_cast<char>(k - 32);
  return std::string(1, k);
}

std::string verb_key(const MadnessBindings& b, std::optional<MadnessVerb> v) {
  static constexpr std::string_view kActions[] = {"verb_remove", "verb_copy", "verb_cut",
                                                  "verb_paste",  "verb_insert", "verb_undo",
                                                  "space_verb_redo", "space_verb_change", "verb_open_below",
                                                  "space_verb_open_above", "verb_highlight"};
  static constexpr char kDefaults[] = {'r', 'c', 'x', 'v', 'i', 'z', 'z', 'c', 'o', 'o', 'h'};
  if (!v) return {};
  auto i = static_cast<size_t>(*v);
  return key_or(b, kActions[i], kDefaults[i], false);
}

std::string count_if_many(uint32_t n) { return n >= 2 ? std::to_string(n) : std::string(); }

}  // namespace

std::string madness_buffer_text(const MadnessParserState& s, const MadnessBindings& b) {
  bool back = s.dir == Direction::Backward;
  auto line_char = [&] { return back ? key_or(b, "line_char_back", 'l', true) : key_or(b, "line_char", 'l', false); };
  switch (s.kind) {
    case S::Idle: return {};
    case S::Count: return std::to_string(s.count);
    case S::PendingVerb: return count_if_many(s.count) + verb_key(b, s.verb);
    case S::PendingVerbCount:
      return count_if_many(s.verb_count) + verb_key(b, s.verb) + std::to_string(s.motion_count);
    case S::PendingVerbL: return count_if_many(s.count) + verb_key(b, s.verb) + line_char();
    case S::QInput:
      return count_if_many(s.count) +
             (back ? key_or(b, "space_query_back", 'q', false) : key_or(b, "query", 'q', false)) + s.buffer;
    case S::PendingVerbQ: return count_if_many(s.count) + verb_key(b, s.verb) + key_or(b, "query", 'q', false) + s.buffer;
    case S::LInput: return count_if_many(s.count) + line_char();
    case S::QBetweenA: return verb_key(b, s.verb) + key_or(b, "query_between", 'q', true) + s.buffer;
    case S::QBetweenB:
      return verb_key(b, s.verb) + key_or(b, "query_between", 'q', true) + "\u2026" + s.buffer;
  }
  return {};
}

std::string madness_motion_name(const MadnessMotion& m) {
  using K = MadnessMotion::Kind;
  static constexpr const char* kNames[] = {"left",      "down",     "up",       "right",
                                           "word forward", "word back", "line start", "line end",
                                           "document start", "document end"};
  switch (m.kind) {
    case K::LineChar: {
      std::string ch;
      core::append_utf8(ch, m.ch);
      return (m.dir == Direction::Backward ? "back to '" : "to '") + ch + "' on line";
    }
    case K::RepeatLastQuery: return "repeat last query";
    case K::GotoLine: return "line " + std::to_string(m.line);
    default: return kNames[static_cast<size_t>(m.kind)];
  }
}

std::string madness_verb_label(uint8_t verb) {
  static constexpr const char* kLabels[] = {"Remove", "Copy", "Cut",  "Paste", "Insert (exit)", "Undo",
                                            "Redo",   "Change", "Open line below", "Open line above", "Select"};
  return verb < 11 ? kLabels[verb] : "";
}

}  // namespace quillon::madness
