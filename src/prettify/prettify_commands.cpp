#include "prettify/prettify_commands.h"

#include "auth/auth_session.h"
#include "ocr/capture_slot.h"
#include "prettify/prettify_boxes.h"
#include "prettify/prettify_capture.h"
#include "prettify/prettify_catalog.h"

namespace quillon::prettify {

PrettifyState& prettify_state() {
  static PrettifyState* state = new PrettifyState({}, ocr::capture_overlay_flag());
  return *state;
}

void prettify_connect(PrettifyParts parts) { prettify_state().set_parts(std::move(parts)); }

std::vector<std::string> prettify_wiring_missing() { return prettify_parts_missing(prettify_state().parts()); }

bool prettify_available() { return auth::session_verified_recently(); }

nlohmann::ordered_json prettify_status() { return prettify_status_json(prettify_state().status_snapshot()); }

nlohmann::ordered_json prettify_clear() {
  prettify_clear_state();
  grammarify_undo_clear();
  return prettify_status();
}

core::Status grammarify_debug_run(std::optional<uint64_t>) { return core::err("dev builds only"); }

void prettify_trigger_capture() { trigger_capture(prettify_state()); }

void prettify_add_region(int32_t x, int32_t y, uint32_t width, uint32_t height) {
  add_region(prettify_state(), {x, y, width, height});
}

void prettify_capture_cancel() { capture_cancel(prettify_state()); }

bool prettify_capture_active() { return prettify_state().capture_is_active(); }

bool prettify_capture_hold() { return capture_hold(prettify_state()); }

void prettify_hold_rect(int32_t x, int32_t y, uint32_t width, uint32_t height) {
  hold_rect(prettify_state(), {x, y, width, height});
}

void prettify_hold_ack(uint64_t gen) { prettify_state().hold_ack(gen); }

core::Result<nlohmann::ordered_json> prettify_catalog_reply() { return prettify_catalog(); }

nlohmann::ordered_json prettify_boxes_list() {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& b : prettify_boxes_cell().list()) out.push_back(saved_box_json(b));
  return out;
}

core::Result<bool> prettify_box_clear(const std::string& exe, const std::string& cls) {
  return prettify_boxes_cell().clear(exe, cls);
}

void prettify_clear_state() { prettify_state().clear_state(); }

void grammarify_undo_clear() { prettify_state().grammarify_undo_clear(); }

void prettify_shortcut_press(platform::macos::Key key) { shortcut_press(prettify_state(), key); }

keyboard::Verdict prettify_held_key_step(keyboard::KeyCtx& c) {
  return shortcut_repeat(prettify_state(), c.key) ? keyboard::Verdict::Swallow : keyboard::Verdict::Continue;
}

keyboard::Verdict prettify_hold_release_step(keyboard::KeyCtx& c) {
  return shortcut_release(prettify_state(), c.key) ? keyboard::Verdict::Swallow : keyboard::Verdict::Continue;
}

void prettify_emergency_release() { emergency_release(prettify_state()); }

}  // namespace quillon::prettify
