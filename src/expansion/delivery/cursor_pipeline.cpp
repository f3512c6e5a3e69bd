#include "expansion/delivery/cursor_pipeline.h"

#include <algorithm>
#include <string>

#include "app/logger.h"
#include "core/input_text.h"
#include "core/utf8.h"
#include "indicators/indicators.h"
#include "typing_feedback/typing_rate.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/type_text.h"
#include "platform/macos/tap/key_codes.h"
#include "platform/macos/textacq/text_acquisition.h"
#include "platform/macos/workspace/frontmost_app.h"
#include "expansion/delivery/expansion_timing.h"
#include "expansion/delivery/paste_services.h"
#include "expansion/delivery/pasteboard_restore.h"

namespace quillon::expansion {

namespace {

namespace mac = platform::macos;

constexpr uint64_t kArrowFlags = mac::kFlagMaskNumericPad | mac::kFlagMaskSecondaryFn;
constexpr uint32_t kCaretMoveMinWaitMs = 35;
constexpr uint32_t kCaretMoveWaitMs = 10;

// White space inside the text once its ends are trimmed: more than one word.
bool has_inner_space(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && core::utf8_space_at(s, b)) b += core::utf8_space_at(s, b);
  bool seen_space = false;
  for (size_t i = b; i < e;) {
    if (size_t n = core::utf8_space_at(s, i)) {
      seen_space = true;
      i += n;
      continue;
    }
    if (seen_space) return true;  // a non-space after a space: inner white space
    ++i;
  }
  return false;
}

void press_arrow(uint16_t keycode, uint64_t count) {
  InjectingScope injecting;
  for (uint64_t i = 0; i < count; ++i) {
    if (!mac::mac_key_tap_repeat(keycode, kArrowFlags, 1).ok()) return;
  }
}

// The jump to the end of the text, for the smart editor's escape (Shift+Tab).
void record_end_offset(uint64_t caret_offset) {
  indicators::tab_eol_escape_record(caret_offset, mac::frontmost_app_snapshot().pid);
}

struct Delivery {
  core::Status result;
  bool written = false;
};

Delivery paste_route(const std::string& text, uint64_t delete_count, uint64_t caret_offset) {
  Delivery d;
  auto lock = mac::textacq_lock();
  expansion_timing_mark("lock");
  PasteboardCapture capture = clipboard_capture_for_restore();
  expansion_timing_mark("save");
  InjectingScope injecting;
  bool deleted = true;
  d.result = send_backspaces(delete_count);
  if (!d.result.ok()) {
    deleted = false;
  } else {
    sleep_ms(kSettleAfterDelete);
    expansion_timing_mark("bksp");
    auto written = clipboard_write_text_verified(text, false);
    expansion_timing_mark("write");
    d.written = written.ok();
    if (written.ok()) {
      sleep_ms(kSettleBeforePaste);
      d.result = paste_with_hijack_watch(text);
      if (d.result.ok()) {
        expansion_timing_mark("paste");
        expansion_timing_set_method("pasted");
        caret_move_back(caret_offset, kCaretMoveWaitMs);
      }
    } else {
      app::session_log_line(app::LogLevel::Warn, "expansion",
                            "clipboard write failed verification (" + written.error() +
                                ") — typing via Unicode SendInput instead");
      d.result = mac::type_text_marked(text);
      if (d.result.ok()) {
        expansion_timing_mark("type");
        expansion_timing_set_method("typed_fallback");
        caret_move_back(caret_offset, kCaretMoveWaitMs);
      }
    }
  }
  injecting.release();
  if (!deleted) {
    // Nothing was written: only a snapshot inherited from an earlier
    // expansion has to go back, with what that expansion left.
    clipboard_restore_after_failed_delete(capture);
  } else if (!d.written) {
    // The pasteboard holds no verified copy of the text (a failed or
    // mismatched write): the user's contents go back whatever it holds.
    expansion_timing_set_restore_delay(kRestoreAfterTypingMs);
    clipboard_restore_schedule(capture.snapshot, std::nullopt, kRestoreAfterTypingMs);
  } else {
    expansion_timing_set_restore_delay(kRestoreAfterPasteMs);
    clipboard_restore_schedule(capture.snapshot, text, kRestoreAfterPasteMs);
  }
  return d;
}

core::Status type_route(const std::string& text, uint64_t delete_count, uint64_t caret_offset) {
  InjectingScope injecting;
  if (auto s = send_backspaces(delete_count); !s.ok()) return s;
  sleep_ms(kSettleAfterDelete);
  expansion_timing_mark("bksp");
  if (auto s = mac::type_text_marked(text); !s.ok()) return s;
  expansion_timing_mark("type");
  expansion_timing_set_method("unicode");
  caret_move_back(caret_offset, kCaretMoveWaitMs);
  return {};
}

}  // namespace

bool contains_cursor_marker(std::string_view text) { return text.find(kCursorMarker) != std::string_view::npos; }

void caret_move_back(uint64_t count, uint32_t wait_ms) {
  if (count == 0) return;
  sleep_ms(milliseconds(std::max(wait_ms, kCaretMoveMinWaitMs)));
  press_arrow(mac::kKeyCodeLeftArrow, count);
  expansion_timing_mark("cursor");
}

void caret_jump_to_end_job(uint64_t count) { press_arrow(mac::kKeyCodeRightArrow, count); }

core::Status cursor_expansion_pipeline(std::string_view text_in, uint64_t delete_count, bool honour_cursor) {
  if (auto st = expansion_text_check(text_in.size()); !st) return st;
  expansion_timing_ensure();
  expansion_timing_set_content_kind("text");
  std::string text(text_in);
  uint64_t caret_offset = 0;
  constexpr size_t kMarkerLen = std::string_view(kCursorMarker).size();
  if (honour_cursor) {
    if (size_t i = text.find(kCursorMarker); i != std::string::npos) {
      std::string after = without_cursor_markers(std::string_view(text).substr(i + kMarkerLen));
      caret_offset = core::utf8_char_count(after);
      text = text.substr(0, i) + after;
    }
  }
  const bool paste = has_inner_space(text);
  expansion_timing_set_strategy(paste ? ExpansionStrategy::FastClipboard : ExpansionStrategy::UnicodeInput);
  expansion_timing_set_sizes(delete_count, core::utf8_char_count(text));
  expansion_timing_mark("prep");

  core::Status result = paste ? paste_route(text, delete_count, caret_offset).result
                              : type_route(text, delete_count, caret_offset);
  if (result.ok() && caret_offset > 0) record_end_offset(caret_offset);
  // The expansion counts for the typing rate as the word that replaced its trigger.
  if (result.ok() && delete_count != 0) typing_feedback::typing_rate_word_finished(delete_count, text);
  expansion_timing_finish(result.ok());
  return result;
}

core::Status cursor_expansion_run(std::string_view text, uint64_t delete_count) {
  return cursor_expansion_pipeline(text, delete_count, true);
}

}  // namespace quillon::expansion
