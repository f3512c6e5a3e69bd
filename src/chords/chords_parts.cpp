#include "chords/chords_parts.h"

#include <atomic>

namespace quillon::chords {

namespace {
// Replaced parts are kept: a routing pass may still hold the old ones.
std::atomic<const ChordsParts*> g_parts{new ChordsParts()};
}  // namespace

void chords_connect(ChordsParts parts) {
  g_parts.store(new ChordsParts(std::move(parts)), std::memory_order_release);
}

const ChordsParts& chords_parts() { return *g_parts.load(std::memory_order_acquire); }

std::vector<std::string> chords_parts_missing() {
  const auto& p = chords_parts();
  std::vector<std::string> out;
  if (!p.action_spawn) out.emplace_back("action_spawn");
  if (!p.gesture_chord_start) out.emplace_back("gesture_chord_start");
  if (!p.targets.smartcomplete_trigger) out.emplace_back("targets.smartcomplete_trigger");
  return out;
}

}  // namespace quillon::chords
