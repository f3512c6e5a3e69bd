#include "expansion/delivery/template_pipeline.h"

#include <optional>
#include <string>


#include "app/logger.h"
#include "core/utf8.h"
#include "platform/macos/inject/type_text.h"
#include "platform/macos/pasteboard/clipboard_text.h"
#include "platform/macos/pasteboard/clipboard_write.h"
#include "platform/macos/textacq/text_acquisition.h"
#include "expansion/delivery/expansion_timing.h"
#include "expansion/delivery/paste_services.h"
#include "expansion/delivery/pasteboard_restore.h"

namespace quillon::expansion {

namespace {

namespace mac = platform::macos;

// The whole record with up to three attempts; the plain text read back
// unless there is none.
core::Status write_template_verified(const clipboard::ClipboardData& data) {
  const bool verify = data.p && !data.p->empty();
  return clipboard_write_verified(verify ? *data.p : std::string_view(), verify,
                                  [&] { return mac::clipboard_write_data(data); });
}

}  // namespace

core::Status template_expansion_pipeline(const clipboard::ClipboardData& data_in, uint64_t delete_count) {
  uint64_t bytes = 0;
  for (const auto* part : {&data_in.p, &data_in.h, &data_in.r, &data_in.image})
    if (*part) bytes += (*part)->size();
  if (auto st = expansion_text_check(bytes); !st) return st;
  expansion_timing_ensure();
  expansion_timing_set_content_kind("template");
  expansion_timing_set_strategy(ExpansionStrategy::FastClipboard);
  // Only the flavours are written; a snapshot's raw items never come along.
  clipboard::ClipboardData data = data_in;
  data.raw_items.reset();
  const std::optional<std::string>& plain = data.p;
  expansion_timing_set_sizes(delete_count, plain ? core::utf8_char_count(*plain) : 0);
  expansion_timing_mark("prep");

  auto lock = mac::textacq_lock();
  expansion_timing_mark("lock");
  PasteboardCapture capture = clipboard_capture_for_restore();
  expansion_timing_mark("save");
  InjectingScope injecting;
  if (auto deleted = delete_trigger(delete_count, capture, injecting, lock); !deleted.ok()) return deleted;

  auto written = write_template_verified(data);
  expansion_timing_mark("write");
  core::Status result;
  if (written.ok()) {
    sleep_ms(kSettleBeforePaste);
    result = paste_with_hijack_watch(plain.value_or(""));
    expansion_timing_mark("paste");
    expansion_timing_set_method("pasted");
    expansion_timing_set_restore_delay(kRestoreAfterPasteMs);
    // Without plain text there is nothing to compare: the restore is unconditional.
    std::optional<std::string> expected;
    if (plain && !plain->empty()) expected = plain;
    clipboard_restore_schedule(capture.snapshot, expected, kRestoreAfterPasteMs);
  } else if (plain) {
    app::session_log_line(app::LogLevel::Warn, "expansion",
                          "template clipboard write failed verification (" + written.error() +
                              ") — typing plain text via Unicode SendInput");
    result = mac::type_text_marked(*plain);
    expansion_timing_mark("type");
    expansion_timing_set_method("typed_fallback");
    expansion_timing_set_restore_delay(kRestoreAfterTypingMs);
    clipboard_restore_schedule(capture.snapshot, std::nullopt, kRestoreAfterTypingMs);
  } else {
    app::session_log_line(app::LogLevel::Error, "expansion",
                          "template clipboard write failed verification (" + written.error() +
                              ") and has no plain-text form — paste skipped");
    expansion_timing_set_method("skipped");
    expansion_timing_set_restore_delay(kRestoreAfterTypingMs);
    clipboard_restore_schedule(capture.snapshot, std::nullopt, kRestoreAfterTypingMs);
    result = written;
  }
  injecting.release();
  lock.unlock();
  expansion_timing_finish(result.ok());
  return result;
}

}  // namespace quillon::expansion
