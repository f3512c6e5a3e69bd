#include "madness/sequence_preview.h"

#include "core/utf8.h"
#include "madness/parser.h"
#include "madness/texts.h"

namespace quillon::madness {

namespace {

using C = MadnessCommand::Kind;
using S = MadnessParserState::Kind;

std::string object_label(MadnessTextObject o) {
  static constexpr const char* kNames[] = {"inner word", "around word", "inner container", "around container"};
  return kNames[static_cast<size_t>(o)];
}

std::string verb_label(MadnessVerb v) { return madness_verb_label(static_cast<uint8_t>(v)); }

// Why a completed command cannot be replayed in a sequence, or none.
std::optional<std::string> refusal(const MadnessCommand& c, bool last_key) {
  bool repeat_query = c.motion.kind == MadnessMotion::Kind::RepeatLastQuery;
  if ((c.kind == C::Motion || c.kind == C::VerbWithMotion) && repeat_query)
    return "repeat-query needs the interactive query pipeline \u2014 not supported in sequences";
  switch (c.kind) {
    case C::RepeatLast: return "dot-repeat replays live-session history \u2014 not supported in sequences";
    case C::Rewind: return "rewind depends on live-session jump history \u2014 not supported in sequences";
    case C::Cancel: return "cancels the pending command \u2014 not a valid target";
    case C::Parser:
      if (!last_key) return "Prettify must be the final step (no completion signal to wait on)";
      return std::nullopt;
    default: return std::nullopt;
  }
}

std::string action_text(const MadnessCommand& c) {
  std::string text;
  switch (c.kind) {
    case C::Motion: {
      bool go = c.motion.kind == MadnessMotion::Kind::DocStart || c.motion.kind == MadnessMotion::Kind::DocEnd ||
                c.motion.kind == MadnessMotion::Kind::GotoLine;
      text = (go ? "Go to " : "Move ") + madness_motion_name(c.motion);
      break;
    }
    case C::VerbWithMotion: text = verb_label(c.verb) + " \u2192 " + madness_motion_name(c.motion); break;
    case C::VerbWithTextObject: text = verb_label(c.verb) + " " + object_label(c.object); break;
    case C::VerbLine: text = verb_label(c.verb) + " whole line"; break;
    case C::VerbStandalone: text = verb_label(c.verb); break;
    case C::Parser: return "Prettify (whole text area)";
    case C::Indent: text = c.dir == Direction::Backward ? "Unindent line" : "Indent line"; break;
    case C::Tab: text = c.dir == Direction::Backward ? "Raw reverse tab (focus previous)" : "Raw tab (focus next)"; break;
    default: break;
  }
  if (c.count > 1) text += " \u00d7" + std::to_string(c.count);
  return text;
}

}  // namespace

SequencePreview madness_sequence_preview(const std::vector<settings::MadnessSeqKey>& keys,
                                         const BindingOverrides& primary, const BindingOverrides& secondary) {
  SequencePreview out;
  if (keys.empty()) {
    out.error = "empty sequence \u2014 record at least one key";
    return out;
  }
  MadnessBindings bindings = madness_bindings_build(primary, secondary);
  MadnessParserState state;
  size_t completed = 0;
  for (size_t i = 0; i < keys.size() && !out.error; ++i) {
    const auto& k = keys[i];
    std::string n = std::to_string(i + 1);
    char32_t ch = k.ch.empty() ? 0 : core::utf8_decode(k.ch, 0).cp;
    bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    StepPreview step;
    step.key = k.ch;
    if (k.shift && ch >= 'a' && ch <= 'z') step.key = std::string(1, static_cast<char>(ch - 32));
    if (ch >= 'A' && ch <= 'Z') ch += 32;
    if (ch < 0x21 || (ch >= 0x7F && ch <= 0x9F)) {
      step.error = "not a Madness command key";
      out.steps.push_back(std::move(step));
      out.error = "step " + n + ": unusable key";
      break;
    }
    bool was_idle = state.kind == S::Idle;
    ParseResult r = madness_parse_key(std::move(state), ch, bindings, k.shift && letter);
    state = std::move(r.state);
    if (!r.command) {
      if (was_idle && state.kind == S::Idle) step.error = "does nothing here (unbound key)";
    } else if (auto why = refusal(*r.command, i + 1 == keys.size())) {
      step.error = std::move(why);
    } else {
      step.action = action_text(*r.command);
    }
    if (!step.error && madness_state_is_query(state.kind))
      step.error = "queries are interactive (OCR + typed input) \u2014 not supported in sequences";
    if (r.command && !step.error) ++completed;
    step.state = madness_buffer_text(state, bindings);
    if (step.error) out.error = "step " + n + " ('" + step.key + "'): " + *step.error;
    out.steps.push_back(std::move(step));
  }
  if (!out.error && state.kind != S::Idle)
    out.error = "sequence ends mid-command ('" + madness_buffer_text(state, bindings) +
                "') \u2014 add the completing key(s)";
  if (!out.error && completed == 0) out.error = "sequence completes no action";
  out.valid = !out.error;
  return out;
}

nlohmann::ordered_json sequence_preview_json(const SequencePreview& p) {
  nlohmann::ordered_json steps = nlohmann::ordered_json::array();
  for (const auto& s : p.steps) {
    nlohmann::ordered_json j{{"key", s.key}, {"state", s.state}};
    if (s.action) j["action"] = *s.action;
    if (s.error) j["error"] = *s.error;
    steps.push_back(std::move(j));
  }
  nlohmann::ordered_json out{{"valid", p.valid}};
  if (p.error) out["error"] = *p.error;
  out["steps"] = std::move(steps);
  return out;
}

}  // namespace quillon::madness
