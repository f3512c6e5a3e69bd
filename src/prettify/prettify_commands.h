// The AI clean-up service's front-end commands, the key-press handler's row
// for the Text-Editor shortcut, the router's steps for that key, and the
// reactions to both Shift keys, sign-out and a switch of user, all on the
// program's state (prettify_state()) and box store. The command table names
// these bodies; the wiring (src/lib) joins the rest.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "keyboard/route_steps.h"
#include "prettify/prettify_state.h"

namespace quillon::prettify {

bool prettify_available();
nlohmann::ordered_json prettify_status();
nlohmann::ordered_json prettify_clear();
// Signed in (the table's gate): always "dev builds only".
core::Status grammarify_debug_run(std::optional<uint64_t> delay_ms);
void prettify_trigger_capture();
void prettify_add_region(int32_t x, int32_t y, uint32_t width, uint32_t height);
void prettify_capture_cancel();
bool prettify_capture_active();
bool prettify_capture_hold();
void prettify_hold_rect(int32_t x, int32_t y, uint32_t width, uint32_t height);
void prettify_hold_ack(uint64_t gen);
core::Result<nlohmann::ordered_json> prettify_catalog_reply();
nlohmann::ordered_json prettify_boxes_list();
core::Result<bool> prettify_box_clear(const std::string& exe, const std::string& cls);

// Sign-out and a user switch: the state's clear, then the grammar undo's.
void prettify_clear_state();
void grammarify_undo_clear();

// The global shortcuts' row for `textEditorShortcut` (dispatch thread).
void prettify_shortcut_press(platform::macos::Key key);
// Key down: an auto-repeat of the held shortcut is swallowed.
keyboard::Verdict prettify_held_key_step(keyboard::KeyCtx& c);
// Key up: the shortcut's release ends its tap or hold.
keyboard::Verdict prettify_hold_release_step(keyboard::KeyCtx& c);
// Both Shift keys: a hold in progress is cancelled.
void prettify_emergency_release();

}  // namespace quillon::prettify
