#include "settings/system_chords.h"

#include <algorithm>

#include "app/logger.h"
#include "settings/list_stores/chords_store.h"
#include "sync/tombstones.h"
#include "sync/utc_stamp.h"

namespace quillon::settings {

namespace {

using Kind = ChordAction::Kind;

struct SystemChord {
  const char* id;
  const char* label;
  const char* k1;
  const char* k2;
  Kind kind;
};

constexpr SystemChord kSystemChords[] = {
    {"system:madness-toggle", "Madness", "j", "k", Kind::ActivateMadness},
    {"system:power-user-nav", "Power User", "j", "l", Kind::ActivatePowerUserNav},
    {"system:highlight-mode", "Highlight", "g", "h", Kind::ActivateHighlightMode},
    {"system:mouse-gestures", "Gestures", "d", "f", Kind::ActivateMouseGestures},
};

bool wanted(const SystemChord& c, const Settings& s) {
  switch (c.kind) {
    case Kind::ActivateMadness: return s.madnessModeEnabled;
    case Kind::ActivatePowerUserNav: return s.powerUserNavEnabled;
    case Kind::ActivateHighlightMode: return s.highlightModeEnabled;
    default: return s.mouseGesturesEnabled && !s.mouseGesturesChordDisabled;
  }
}

void log(app::LogLevel level, const std::string& msg) { app::session_log_line(level, "chords", msg); }

}  // namespace

void system_chords_sync(const Settings& s) {
  const std::string now = sync::utc_stamp_now();
  for (const auto& c : kSystemChords) {
    if (!wanted(c, s)) continue;
    auto current = chords_published();
    if (std::any_of(current->items.begin(), current->items.end(), [&](const Chord& x) { return x.id == c.id; }))
      continue;
    Chord chord;
    chord.id = c.id;
    chord.keys = {c.k1, c.k2};
    chord.label = c.label;
    chord.action.kind = c.kind;
    chord.createdAt = now;
    chord.updatedAt = "2000-01-01T00:00:00+00:00";
    if (auto r = chords_upsert(chord); !r) {
      log(app::LogLevel::Error, std::string("ensure_system_chords upsert failed for ") + c.id + ": " + r.error());
      continue;
    }
    (void)sync::tombstones_forget({c.id});
    log(app::LogLevel::Info, std::string("ensure_system_chords: backfilled ") + c.id + " with default keys");
  }

  auto current = chords_published();
  auto it = std::find_if(current->items.begin(), current->items.end(), [](const Chord& x) {
    return x.id == "system:mouse-gestures" && x.action.kind == Kind::Unknown;
  });
  if (it == current->items.end()) return;
  Chord healed = *it;
  healed.action = ChordAction{};
  healed.action.kind = Kind::ActivateMouseGestures;
  healed.updatedAt = now;
  if (auto r = chords_upsert(healed); !r)
    log(app::LogLevel::Error, "gesture chord heal failed: " + r.error());
  else
    log(app::LogLevel::Info, "healed gesture chord action (rewritten as unknown by an older build)");
}

}  // namespace quillon::settings
