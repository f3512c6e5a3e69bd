// DuroZivevo mode: once started, a left click in a field takes its whole
// text, runs the configured report parsers over it (and a smart report
// template when one is chosen), and then either replaces the text at once
// (autoparse) or holds the result until the next left click, where it is
// pasted. Escape, a right click or the cancel command end the mode.
//
// The state is process-wide: the active flag is an atomic, the phase, the
// pending text and the one-shot template override sit behind their own lock.
// The router steps run on the dispatch thread and only touch that state; the
// run and the paste are hook-worker jobs that block for their waits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "keyboard/route_steps.h"

namespace quillon::parser {

enum class HolyPhase : uint8_t { WaitingSelection = 0, WaitingPaste = 1, Idle = 2 };

bool holy_parser_active();
HolyPhase holy_parser_phase();
std::optional<std::string> holy_parser_pending_text();

// Empties the pending text, sets the selection phase and raises the active
// flag; writes the two "Activated" lines.
void holy_parser_activate();
// Empties the pending text, goes idle, lowers the active flag: "State cleared".
void holy_parser_state_clear();
// The smart template of the next run only (nullopt: none chosen).
void holy_parser_template_override_set(std::optional<std::string> name);
std::optional<std::string> holy_parser_template_override();

// The run after the selection click: the field's text through the parsers
// and the smart template, then held for the paste click or, with autoparse,
// pasted in place.
void holy_parser_run();
// The job after the paste click: the text onto the pasteboard and Command-V;
// "holy-parser-complete" tells whether both went through.
void holy_parser_paste_back(const std::string& text);

// Commands.
void cmd_trigger_holy_parser();
void cmd_cancel_holy_parser();
bool cmd_is_holy_parser_active();
void cmd_show_holy_parser_picker();
void cmd_trigger_holy_parser_with_template(const std::optional<std::string>& name);

// Router steps: Escape before the image paster's (key down) and the two
// click phases (button press).
keyboard::Verdict durozivevo_escape_step(keyboard::KeyCtx& c);
keyboard::Verdict durozivevo_click_step(keyboard::ButtonCtx& c);

// Back to idle, no override, no output (tests).
void holy_parser_reset_for_testing();

}  // namespace quillon::parser
