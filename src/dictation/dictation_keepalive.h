// The dictation keep-alive: a running flag and a thread ("dictation-keep")
// that lives while the flag is raised. It is started with the dictation
// toggle shortcut of the settings (`dragonToggleShortcut`); what it would
// send to keep a dictation program awake is not defined for this system, so
// the thread posts nothing. Log lines go to the target "dictation".
//
// The command bodies may be called from any thread; the flag is exchanged
// atomically, so two starts never run two keep-alives.
#pragma once

#include <string_view>

#include "core/result.h"
#include "keyboard/shortcut.h"

namespace quillon::dictation {

// The dictation toggle shortcut as a key with its modifiers; the reason when
// the text names no key or a key this system does not know.
core::Result<keyboard::KeyChord> dictation_shortcut_parse(std::string_view text);

// `start_dragon_keepalive`: "Dictation Keepalive is already running" while
// running; "Failed to load settings: ", "Invalid dictation toggle shortcut: "
// or the thread's start failure, each leaving the flag down; else raises the
// flag, starts the thread and logs "[DictationKeepalive] Started
// anchor_configured=<bool>".
core::Status start_dragon_keepalive();
// `stop_dragon_keepalive`: lowers the flag (the thread ends) and logs
// "[DictationKeepalive] Stopped".
void stop_dragon_keepalive();
// `is_dragon_keepalive_active`: the flag.
bool is_dragon_keepalive_active();

// Waits until every keep-alive thread has ended (tests; after a stop).
void dictation_keepalive_wait_threads();

}  // namespace quillon::dictation
