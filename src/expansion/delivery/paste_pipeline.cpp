#include "expansion/delivery/paste_pipeline.h"

#include <optional>
#include <string>

#include "app/logger.h"
#include "core/utf8.h"
#include "clipboard/html_to_text.h"
#include "platform/macos/inject/type_text.h"
#include "platform/macos/textacq/text_acquisition.h"
#include "expansion/delivery/expansion_timing.h"
#include "expansion/delivery/paste_services.h"
#include "expansion/delivery/pasteboard_restore.h"

namespace quillon::expansion {

core::Status paste_expansion_pipeline(std::string_view html_in, uint64_t delete_count) {
  if (auto st = expansion_text_check(html_in.size()); !st) return st;
  expansion_timing_ensure();
  expansion_timing_set_content_kind("html");
  const std::string html = without_cursor_markers(html_in);
  const std::string plain = clipboard::html_to_plain_text(html);
  expansion_timing_set_strategy(ExpansionStrategy::FastClipboard);
  expansion_timing_set_sizes(delete_count, core::utf8_char_count(plain));
  expansion_timing_mark("prep");

  auto lock = platform::macos::textacq_lock();
  expansion_timing_mark("lock");
  PasteboardCapture capture = clipboard_capture_for_restore();
  expansion_timing_mark("save");

  InjectingScope injecting;
  if (auto deleted = delete_trigger(delete_count, capture, injecting, lock); !deleted.ok()) return deleted;

  auto written = clipboard_write_html_verified(html, plain);
  expansion_timing_mark("write");
  core::Status result;
  if (written.ok()) {
    sleep_ms(kSettleBeforePaste);
    result = paste_with_hijack_watch(plain);
    expansion_timing_mark("paste");
    expansion_timing_set_method("pasted");
    expansion_timing_set_restore_delay(kRestoreAfterPasteMs);
    clipboard_restore_schedule(capture.snapshot, plain, kRestoreAfterPasteMs);
  } else {
    app::session_log_line(app::LogLevel::Warn, "expansion",
                          "HTML clipboard write failed verification (" + written.error() +
                              ") — typing plain text via Unicode SendInput");
    result = platform::macos::type_text_marked(plain);
    expansion_timing_mark("type");
    expansion_timing_set_method("typed_fallback");
    expansion_timing_set_restore_delay(kRestoreAfterTypingMs);
    clipboard_restore_schedule(capture.snapshot, std::nullopt, kRestoreAfterTypingMs);
  }
  injecting.release();
  lock.unlock();
  expansion_timing_finish(result.ok());
  return result;
}

}  // namespace quillon::expansion
