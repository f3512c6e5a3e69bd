#include "expansion/delivery/paste_services.h"

#include "expansion/delivery/expansion_timing.h"

#include <atomic>
#include <memory>

#include "app/logger.h"
#include "core/clock.h"
#include "core/input_text.h"
#include "expansion/delivery/delivery_worker.h"
#include "typing_feedback/musical_notes.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/send_paste_chord.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/pasteboard/clipboard_text.h"
#include "platform/macos/pasteboard/pasteboard_access.h"
#include "windows/action_pops.h"

namespace quillon::expansion {

namespace {

namespace mac = platform::macos;

constexpr char kConcealedType[] = "org.nspasteboard.ConcealedType";
constexpr char kOpenFailed[] = "Failed to open clipboard: ";

std::atomic<uint64_t> g_paste_sequence{0};
std::atomic<bool> g_hijack_reported{false};

std::string crlf_to_lf(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out += s[i];
  }
  return out;
}

void report_hijack(int64_t before, int64_t now) {
  bool first = !g_hijack_reported.exchange(true);
  app::session_log_line(app::LogLevel::Info, "expansion",
                        "paste hijack suspected seq=" + std::to_string(before) + "->" + std::to_string(now) +
                            " method=cmd_v first=" + (first ? "true" : "false") +
                            " — no alternate paste chord on macOS (likely another tool's remote-paste hotkey)");
  if (!first) return;
  windows::action_feedback(windows::ActionFeedbackKind::PasteHijacked);
  typing_feedback::play_two_note_cue_async();
}

struct PasteWatch {
  std::string expected;
  uint64_t sequence = 0;
  int64_t count_before = 0;
};

void watch_not_started(const core::Status& s) {
  if (!s.ok()) app::session_log_line(app::LogLevel::Warn, "expansion", "paste watch not started: " + s.error());
}

// One of the two checks after a paste, each on the delivery worker after its
// wait; the second is handed in once the first has found nothing.
void hijack_check(std::shared_ptr<const PasteWatch> w, size_t check) {
  if (g_paste_sequence.load() != w->sequence) return;  // a newer paste watches now
  const auto next = [&] {
    if (check == 0) watch_not_started(delivery_worker().run_after(kHijackSecondCheck, [w] { hijack_check(w, 1); }));
  };
  int64_t now = mac::pasteboard_change_count();
  if (now == w->count_before) return next();
  auto text = mac::clipboard_get_text();
  if (text.ok() && texts_equal_ignoring_crlf(text.value(), w->expected)) return next();
  if (!text.ok() && check == 0) return next();
  report_hijack(w->count_before, now);
}

}  // namespace

core::Status expansion_text_check(uint64_t bytes) { return core::check_text_size("The text to expand", bytes); }

core::Status clipboard_write_verified(std::string_view expected, bool verify,
                                     const std::function<core::Status()>& write) {
  core::Status last;
  for (auto wait : kWriteRetryWaits) {
    if (wait.count() > 0) sleep_ms(wait);
    if (auto w = write(); !w.ok()) {
      last = std::move(w);
      continue;
    }
    if (!verify) return {};
    sleep_ms(kReadBackWait);
    auto read = mac::clipboard_get_text();
    if (!read.ok()) {
      last = core::err(read.error());
      continue;
    }
    if (texts_equal_ignoring_crlf(read.value(), expected)) return {};
    last = core::err(kReadBackMismatch);
  }
  return last;
}

namespace {

struct JobWaits {
  bool active = false;
  core::SteadyTime deadline{};  // where the job's waits so far end
};
thread_local JobWaits t_waits;

}  // namespace

DeliveryWaits::DeliveryWaits(std::optional<core::SteadyTime> start) {
  if (t_waits.active) return;
  owner_ = true;
  precise_.emplace();
  const auto now = core::clock().now();
  t_waits = JobWaits{true, start && *start < now ? *start : now};
}

DeliveryWaits::~DeliveryWaits() {
  if (owner_) t_waits = JobWaits{};
}

void sleep_ms(milliseconds d) {
  core::Clock& clock = core::clock();
  if (!t_waits.active) {
    clock.sleep_for(d);
    return;
  }
  // The wait ends where the job's waits so far end, counted from its start:
  // a late wake-up or slow work before it shortens it.
  t_waits.deadline += d;
  const auto now = clock.now();
  if (t_waits.deadline > now) clock.sleep_for(t_waits.deadline - now);
}

std::string without_cursor_markers(std::string_view text) {
  std::string out(text);
  constexpr size_t kLen = std::string_view(kCursorMarker).size();
  for (size_t at = out.find(kCursorMarker); at != std::string::npos; at = out.find(kCursorMarker, at)) out.erase(at, kLen);
  return out;
}

core::Status send_backspaces(uint64_t count) {
  if (count == 0) return {};
  InjectingScope injecting;
  uint64_t left = count;
  while (left > 0) {
    uint32_t n = left > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(left);
    if (auto s = mac::mac_key_tap_delete_n(n); !s.ok()) return s;
    left -= n;
  }
  return {};
}

bool texts_equal_ignoring_crlf(std::string_view a, std::string_view b) {
  return a == b || crlf_to_lf(a) == crlf_to_lf(b);
}

core::Status clipboard_write_text_verified(std::string_view text, bool concealed) {
  return clipboard_write_verified(text, true, [&]() -> core::Status {
    if (!concealed) return mac::clipboard_set_text(text);
    clipboard::PasteboardItem item;
    item.entries.emplace_back(std::string(mac::kTypePlainText), clipboard::bytes_of(text));
    item.entries.emplace_back(kConcealedType, clipboard::Bytes{});
    return mac::pasteboard_write_item(item);
  });
}

core::Status clipboard_write_html_verified(std::string_view html, std::string_view plain) {
  return clipboard_write_verified(plain, !plain.empty(), [&]() -> core::Status {
    auto w = mac::clipboard_set_html(html, plain);
    if (w.ok() || w.error().starts_with(kOpenFailed)) return w;
    return core::err("Failed to set HTML: " + w.error());
  });
}

void paste_hijack_reports_reset() { g_hijack_reported = false; }

core::Status delete_trigger(uint64_t delete_count, const PasteboardCapture& capture, InjectingScope& injecting,
                            std::unique_lock<std::mutex>& lock) {
  if (auto deleted = send_backspaces(delete_count); !deleted.ok()) {
    injecting.release();
    clipboard_restore_after_failed_delete(capture);
    lock.unlock();
    expansion_timing_finish(false);
    return deleted;
  }
  sleep_ms(kSettleAfterDelete);
  expansion_timing_mark("bksp");
  return {};
}

core::Status paste_with_hijack_watch(std::string_view expected) {
  int64_t before = mac::pasteboard_change_count();
  if (auto s = mac::send_paste_chord(); !s.ok()) return s;
  // The pipeline's bookkeeping waits until the paste is in the field: the
  // processor goes to the input pipeline that delivers it (the held input
  // is replayed only after it in any case).
  (void)mac::posted_input_wait_delivered(kPasteDeliveredLimit);
  if (expected.empty()) return {};
  uint64_t sequence = g_paste_sequence.fetch_add(1) + 1;
  auto w = std::make_shared<const PasteWatch>(PasteWatch{std::string(expected), sequence, before});
  watch_not_started(delivery_worker().run_after(kHijackFirstCheck, [w] { hijack_check(w, 0); }));
  return {};
}

}  // namespace quillon::expansion

