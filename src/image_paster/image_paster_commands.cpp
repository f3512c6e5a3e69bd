#include "image_paster/image_paster_commands.h"


#include "app/logger.h"
#include "auth/auth_session.h"
#include "core/console.h"
#include "image_paster/image_paster_jobs.h"
#include "image_paster/image_paster_state.h"
#include "typing_feedback/musical_notes.h"
#include "platform/macos/screen/displays.h"
#include "shell/app_handle.h"
#include "shell/hooks.h"
#include "windows/action_pops.h"
#include "windows/window_access.h"

namespace quillon::image_paster {

namespace {

shell::App* app_handle() {
  auto* const* app = shell::global_app_handle().get();
  return app ? *app : nullptr;
}

void log_ocr(const std::string& message) { app::session_log_line(app::LogLevel::Info, "ocr", message); }

}  // namespace

void trigger_image_paster() {
  if (!auth::session_verified_recently()) return;
  if (image_paster_active()) {
    core::print_out("[ImagePaster] Already active, ignoring trigger");
    return;
  }
  core::print_out("[ImagePaster] Triggering OCR selection...");
  capture_running().store(true);
  shell::App* app = app_handle();
  image_paster_post([app] { image_paster_start_job(app); });
}

void set_image_paster_result(const std::optional<std::string>& text, const std::optional<std::string>& reason) {
  if (!text) {
    const std::string why = reason.value_or("cancel");
    log_ocr("image paster: clearing state (reason=" + why + ")");
    image_paster_state_reset();
    image_paster_overlay_hide();
    if (why == "empty") {
      windows::action_toast_simple(windows::ActionFeedbackKind::NoTextFound);
    } else if (why == "failed") {
      typing_feedback::play_two_note_cue_async();
      windows::action_toast_simple(windows::ActionFeedbackKind::OcrFailed);
    }
    return;
  }
  if (text->empty()) {
    log_ocr("image paster: empty OCR result, not setting");
    image_paster_state_reset();
    image_paster_overlay_hide();
    windows::action_toast_simple(windows::ActionFeedbackKind::NoTextFound);
    return;
  }
  log_ocr("image paster: armed with " + std::to_string(text->size()) + " chars");
  image_paster_arm(*text);
  shell::App* app = app_handle();
  auto window = app ? windows::window_get_or_create(*app, kOverlayLabel)
                    : core::Result<windows::WindowPtr>(core::err("no application"));
  if (!window) {
    core::print_out("[ImagePaster] ERROR: Could not find image-paster-overlay window");
    return;
  }
  auto [px, py] = platform::macos::cursor_location_pixels();
  auto [x, y] = image_paster_overlay_position(px, py);
  core::print_out("[ImagePaster] Setting overlay position to ({}, {})", x, y);
  (*window)->set_position(x, y);
  // The page shows the text as text (never as markup), line feeds as spaces.
  shell::hook_call(kOverlayLabel, kPreviewHook, nlohmann::json::array({*text}));
  (*window)->show();
  (*window)->set_always_on_top(true);
  // The preview lets clicks through to the application below it.
  (*window)->set_ignore_cursor_events(true);
  core::print_out("[ImagePaster] Overlay shown at ({}, {})", x, y);
  core::print_out("[ImagePaster] Cursor change not implemented on this platform");
}

bool is_image_paster_active() { return image_paster_active(); }

void cancel_image_paster() {
  core::print_out("[ImagePaster] Cancelling via command");
  image_paster_overlay_hide();
  image_paster_state_clear();
}

std::pair<int32_t, int32_t> image_paster_overlay_position(int32_t x, int32_t y) {
  return {x + 20, y < 61 ? y + 20 : y - 50};
}

}  // namespace quillon::image_paster
