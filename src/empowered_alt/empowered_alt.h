// Remapping profiles: while the left Option key is held, the keys typed after
// it are looked up in the active profile (`empoweredAltActiveProfileId`) and
// a match taps a key or types text. A mapping key is one key label ("G") or a
// sequence of labels ("GM"): a label that no longer key extends fires at the
// press; otherwise labels collect and the sequence is resolved (its longest
// matching suffix) when the Option key is released. With Shift held the
// profile's `superchargedMappings` are consulted first.
//
// The router's steps run on the dispatch thread; the state has its own lock
// (held only to read or replace the sequence); outputs are hook-worker jobs.
// The system's own keys (a fired mapping's tap or text among them) are marked
// and never routed, so they never extend the sequence; the person's keys do,
// also while another thread types.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "keyboard/route_steps.h"
#include "settings/key_layers.h"
#include "settings/settings.h"

namespace quillon::empowered_alt {

// Brutaloid owns the left Option key: remapping is off entirely.
bool brutaloid_covers_left(const settings::Settings& s);
// The published profile whose id the setting names; null when the setting
// is empty or no profile has that id. Shares the published list (no copy).
std::shared_ptr<const settings::EmpoweredAltProfile> active_empowered_alt_profile(const settings::Settings& s);

// What a labelled key press while Option is held does with the profile.
struct AltPressOutcome {
  enum Kind { Fire, Collected, Dropped } kind = Dropped;
  std::string output;  // for Fire
};
// The press step's decision for `label`, given the collected sequence
// (updated in place when the label joins it). Pure.
AltPressOutcome empowered_alt_press_decide(const settings::EmpoweredAltProfile& p, std::string& sequence,
                                           std::string_view label, bool shift);
// The release's output for a collected sequence: the first suffix (from the
// start, at character boundaries) that is a mapping key. Pure.
std::optional<std::string> empowered_alt_resolve(const settings::EmpoweredAltProfile& p, std::string_view sequence,
                                                 bool shift);

// The remapping hold (the left Option key held with remapping on).
bool empowered_alt_held();
// The collected sequence (tests).
std::string empowered_alt_sequence();
// Clears the hold and empties the sequence (transient-state reset, the
// emergency release).
void empowered_alt_reset();

// Key down "empowered_alt" and key up "empowered_alt_release".
keyboard::Verdict empowered_alt_step(keyboard::KeyCtx& c);
keyboard::Verdict empowered_alt_release_step(keyboard::KeyCtx& c);

}  // namespace quillon::empowered_alt
