// Auto-prettify: the parsers of `autoPrettifyParsers` over the whole text of
// the focused field, started by its shortcut. While a run is in progress the
// router swallows the user's keys and clicks, so nothing typed lands in the
// field between the capture and the paste.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/clock.h"
#include "keyboard/route_steps.h"

namespace quillon::parser {

bool auto_prettify_running();
// When the last run ended (none yet: nullopt).
std::optional<core::SteadyTime> auto_prettify_last_end();

// The shortcut's start: false while a run is in progress (the key is not
// claimed); else marks the run and posts its job for the frontmost
// application `target`.
bool auto_prettify_start(int32_t target, const std::string& shortcut);
// The job: the transform with the configured parsers, then the run ends.
void auto_prettify_job(uint64_t target);

// Router steps: keys (not injected) and clicks are swallowed during a run.
keyboard::Verdict auto_prettify_key_step(keyboard::KeyCtx& c);
keyboard::Verdict auto_prettify_button_step(keyboard::ButtonCtx& c);

void auto_prettify_reset_for_testing();

}  // namespace quillon::parser
