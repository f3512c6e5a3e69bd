#include "keyboard/typing_parts.h"

namespace quillon::keyboard {

namespace {
// Replaced parts are kept: a routing pass on another thread may still hold
// the old ones. They are replaced only at start-up (and per test).
std::atomic<const TypingParts*> g_parts{new TypingParts()};
}  // namespace

void typing_connect(TypingParts parts) {
  g_parts.store(new TypingParts(std::move(parts)), std::memory_order_release);
}

const TypingParts& typing_parts() { return *g_parts.load(std::memory_order_acquire); }

std::vector<std::string> typing_parts_missing() {
  const auto& p = typing_parts();
  std::vector<std::string> out;
  auto need = [&out](bool present, const char* name) {
    if (!present) out.emplace_back(name);
  };
  need(bool(p.shortcuts), "shortcuts");
  need(bool(p.chords.on_key), "chords.on_key");
  need(bool(p.chords.hold_offer), "chords.hold_offer");
  need(bool(p.chords.note_key), "chords.note_key");
  need(bool(p.chords.state_reset), "chords.state_reset");
  need(bool(p.chords.pending), "chords.pending");
  need(bool(p.chords.echo), "chords.echo");
  need(bool(p.dead_keys.is_dead_key), "dead_keys.is_dead_key");
  need(bool(p.dead_keys.press), "dead_keys.press");
  need(bool(p.dead_keys.pending), "dead_keys.pending");
  need(bool(p.dead_keys.compose), "dead_keys.compose");
  need(bool(p.dead_keys.space), "dead_keys.space");
  need(bool(p.dead_keys.clear), "dead_keys.clear");
  need(bool(p.feedback.key_pressed), "feedback.key_pressed");
  need(bool(p.feedback.key_taken_back), "feedback.key_taken_back");
  need(bool(p.feedback.keystroke), "feedback.keystroke");
  need(bool(p.feedback.note), "feedback.note");
  need(bool(p.feedback.words_aloud), "feedback.words_aloud");
  need(bool(p.tab_eol.reset), "tab_eol.reset");
  need(bool(p.tab_eol.take), "tab_eol.take");
  need(bool(p.tab_eol.escape_take), "tab_eol.escape_take");
  return out;
}

}  // namespace quillon::keyboard
