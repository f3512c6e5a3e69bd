#include "madness/parser.h"

#include <limits>

#include "core/utf8.h"

namespace quillon::madness {

namespace {

using S = MadnessParserState::Kind;
using C = MadnessCommand::Kind;
using A = MadnessAction::Kind;
using MK = MadnessMotion::Kind;

std::optional<uint32_t> digit(char32_t ch) {
  if (ch >= '0' && ch <= '9') return static_cast<uint32_t>(ch - '0');
  return std::nullopt;
}

uint32_t saturating_mul(uint32_t a, uint32_t b) {
  uint64_t p = uint64_t{a} * b;
  return p > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(p);
}

// count * 10 + d, saturating.
uint32_t grow(uint32_t count, uint32_t d) {
  uint64_t n = uint64_t{count} * 10 + d;
  return n > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(n);
}

MadnessParserState idle() { return {}; }

ParseResult done(MadnessCommand c) { return {idle(), std::move(c)}; }
ParseResult cancel() { return done(MadnessCommand{}); }
ParseResult stay(MadnessParserState s) { return {std::move(s), std::nullopt}; }

MadnessCommand cmd(C kind, uint32_t count) {
  MadnessCommand c;
  c.kind = kind;
  c.count = count;
  return c;
}

MadnessCommand motion_cmd(const MadnessMotion& m, uint32_t count) {
  MadnessCommand c = cmd(C::Motion, count);
  c.motion = m;
  return c;
}

MadnessCommand verb_cmd(C kind, MadnessVerb v, uint32_t count) {
  MadnessCommand c = cmd(kind, count);
  c.verb = v;
  return c;
}

MadnessCommand dir_cmd(C kind, Direction d, uint32_t count) {
  MadnessCommand c = cmd(kind, count);
  c.dir = d;
  return c;
}

MadnessParserState state_of(S kind) {
  MadnessParserState s;
  s.kind = kind;
  return s;
}

bool doc_motion(const MadnessMotion& m) { return m.kind == MK::DocStart || m.kind == MK::DocEnd; }

// The transitions that Idle and Count share: `count` is 1 from Idle.
std::optional<ParseResult> start_action(const MadnessAction& a, uint32_t count, bool from_count) {
  switch (a.kind) {
    case A::Motion:
      return done(motion_cmd(a.motion, from_count && doc_motion(a.motion) ? 1 : count));
    case A::Verb: {
      if (verb_is_standalone(a.verb)) return done(verb_cmd(C::VerbStandalone, a.verb, count));
      MadnessParserState s = state_of(S::PendingVerb);
      s.verb = a.verb;
      s.count = count;
      return stay(std::move(s));
    }
    case A::LineCharInput: {
      MadnessParserState s = state_of(S::LInput);
      s.count = count;
      s.dir = a.dir;
      return stay(std::move(s));
    }
    case A::QueryInput: {
      MadnessParserState s = state_of(S::QInput);
      s.dir = a.dir;
      s.count = count;
      return stay(std::move(s));
    }
    case A::QueryBetween:
      return stay(state_of(S::QBetweenA));
    case A::Indent: return done(dir_cmd(C::Indent, a.dir, count));
    case A::Tab: return done(dir_cmd(C::Tab, a.dir, count));
    case A::Parser: return done(cmd(C::Parser, count));
    case A::RepeatLast: return done(cmd(C::RepeatLast, count));
    case A::Rewind: return done(cmd(C::Rewind, 0));
    case A::GotoLine:
    case A::HandoffPowerUser:
    case A::HandoffHighlight:
      return std::nullopt;  // the caller decides
  }
  return std::nullopt;
}

ParseResult parse_idle(char32_t ch, const MadnessBindings& b, bool shift) {
  if (auto d = digit(ch); d && *d >= 1) {
    MadnessParserState s = state_of(S::Count);
    s.count = *d;
    return stay(std::move(s));
  }
  auto a = madness_binding_lookup(b, ch, shift);
  if (!a) return stay(idle());
  if (auto r = start_action(*a, 1, false)) return std::move(*r);
  return stay(idle());  // go to line and the hand-offs need a count or the mode
}

ParseResult parse_count(uint32_t c, char32_t ch, const MadnessBindings& b, bool shift) {
  if (auto d = digit(ch)) {
    uint32_t n = grow(c, *d);
    if (n > kMaxTypedCount) return cancel();
    MadnessParserState s = state_of(S::Count);
    s.count = n;
    return stay(std::move(s));
  }
  auto a = madness_binding_lookup(b, ch, shift);
  if (!a) return cancel();
  if (a->kind == A::GotoLine) {
    MadnessMotion m = MadnessMotion::of(MK::GotoLine);
    m.line = c;
    return done(motion_cmd(m, 1));
  }
  if (auto r = start_action(*a, c, true)) return std::move(*r);
  return cancel();
}

// PendingVerb, and PendingVerbCount once its motion count is complete
// (`after_count`: doc motions take 1, go to line takes the motion count).
ParseResult parse_pending_verb(MadnessVerb v, uint32_t c, char32_t ch, const MadnessBindings& b, bool shift,
                               std::optional<uint32_t> after_count) {
  if (!shift) {
    auto base = madness_binding_lookup(b, ch, false);
    if (base && base->kind == A::Verb && base->verb == v) return done(verb_cmd(C::VerbLine, v, c));
  }
  if (ch == 'w' || ch == static_cast<unsigned char>(b.delimiters)) {
    MadnessCommand t = verb_cmd(C::VerbWithTextObject, v, c);
    if (ch == 'w')
      t.object = shift ? MadnessTextObject::OutsideWord : MadnessTextObject::InsideWord;
    else
      t.object = shift ? MadnessTextObject::OutsideContainer : MadnessTextObject::InsideContainer;
    return done(t);
  }
  if (auto d = digit(ch); d && *d >= 1 && !after_count) {
    MadnessParserState s = state_of(S::PendingVerbCount);
    s.verb = v;
    s.verb_count = c;
    s.motion_count = *d;
    return stay(std::move(s));
  }
  auto a = madness_binding_lookup(b, ch, shift);
  if (!a) return cancel();
  switch (a->kind) {
    case A::Motion: {
      MadnessCommand m = verb_cmd(C::VerbWithMotion, v, after_count && doc_motion(a->motion) ? 1 : c);
      m.motion = a->motion;
      return done(m);
    }
    case A::GotoLine: {
      if (!after_count) return cancel();
      MadnessCommand m = verb_cmd(C::VerbWithMotion, v, 1);
      m.motion = MadnessMotion::of(MK::GotoLine);
      m.motion.line = *after_count;
      return done(m);
    }
    case A::LineCharInput: {
      MadnessParserState s = state_of(S::PendingVerbL);
      s.verb = v;
      s.count = c;
      s.dir = a->dir;
      return stay(std::move(s));
    }
    case A::QueryInput: {
      if (a->dir == Direction::Backward) return cancel();
      MadnessParserState s = state_of(S::PendingVerbQ);
      s.verb = v;
      s.count = c;
      return stay(std::move(s));
    }
    case A::QueryBetween: {
      MadnessParserState s = state_of(S::QBetweenA);
      s.verb = v;
      return stay(std::move(s));
    }
    default:
      return cancel();
  }
}

}  // namespace

ParseResult madness_parse_key(MadnessParserState state, char32_t ch, const MadnessBindings& bindings,
                              bool shift_layer) {
  switch (state.kind) {
    case S::Idle:
      return parse_idle(ch, bindings, shift_layer);
    case S::Count:
      return parse_count(state.count, ch, bindings, shift_layer);
    case S::PendingVerb:
      return parse_pending_verb(state.verb.value_or(MadnessVerb::Remove), state.count, ch, bindings, shift_layer,
                                std::nullopt);
    case S::PendingVerbCount: {
      if (auto d = digit(ch)) {
        uint32_t n = grow(state.motion_count, *d);
        if (n > kMaxTypedCount) return cancel();
        state.motion_count = n;
        return stay(std::move(state));
      }
      uint32_t total = saturating_mul(state.verb_count, state.motion_count);
      if (total == 0) total = 1;
      return parse_pending_verb(state.verb.value_or(MadnessVerb::Remove), total, ch, bindings, shift_layer,
                                state.motion_count);
    }
    case S::PendingVerbL: {
      MadnessCommand c = verb_cmd(C::VerbWithMotion, state.verb.value_or(MadnessVerb::Remove), state.count);
      c.motion = MadnessMotion{MK::LineChar, ch, state.dir, 0};
      return done(c);
    }
    case S::LInput:
      return done(motion_cmd(MadnessMotion{MK::LineChar, ch, state.dir, 0}, state.count));
    case S::QInput:
    case S::PendingVerbQ:
    case S::QBetweenA:
    case S::QBetweenB:
      core::append_utf8(state.buffer, ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
      return stay(std::move(state));
  }
  return cancel();
}

}  // namespace quillon::madness
