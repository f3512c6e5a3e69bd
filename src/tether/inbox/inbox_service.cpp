#include "tether/inbox/inbox_service.h"

#include <atomic>
#include <mutex>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "app/logger.h"
#include "core/clock.h"
#include "tether/identity/key_text.h"
#include "tether/mod/runtime.h"
#include "tether/mod/threads.h"
#include "tether/push/push_text.h"
#include "tether/tether_parts.h"

namespace quillon::tether {

namespace {

// The indicator follows the pointer at these placement numbers.
constexpr int32_t kIndicatorYOffset = 10, kIndicatorWidth = 31, kIndicatorHeight = 14, kIndicatorOrder = 35;

void log(app::LogLevel level, const std::string& text) { app::session_log_line(level, "tether", text); }

void feedback(std::string_view style, const std::string& text) {
  if (auto f = tether_parts().desk.feedback) f(style, text);
}

std::atomic<bool> g_inbox_thread{false};

struct IndicatorState {
  std::mutex mu;
  bool shown = false;
  size_t count = 0;
  uint64_t arrivals = 0;
};
IndicatorState& indicator() {
  static auto* s = new IndicatorState();
  return *s;
}

std::string sender_label(const std::string& fingerprint) {
  for (const auto& p : tether_peers_snapshot())
    if (p.device_fingerprint == fingerprint) return p.label;
  return "";
}

}  // namespace

Inbox& tether_inbox() {
  static auto* inbox = new Inbox();
  return *inbox;
}

void tether_inbox_store(const std::string& fingerprint, std::string text) {
  const size_t bytes = text.size();
  auto stored = tether_inbox().store(std::move(text), sender_label(fingerprint));
  std::string line = "incoming from " + tether_short_id(fingerprint) + " (" + std::to_string(bytes) +
                     " bytes) — inbox " + std::to_string(stored.count);
  if (stored.dropped) line += ", dropped " + std::to_string(stored.dropped) + " oldest";
  log(app::LogLevel::Info, line);
  tether_inbox_indicator_refresh();
  tether_inbox_thread_ensure();
}

std::optional<IncomingItem> tether_inbox_take() {
  auto item = tether_inbox().take();
  if (item) tether_inbox_indicator_refresh();
  return item;
}

void tether_inbox_put_back(IncomingItem item) {
  tether_inbox().put_front(std::move(item));
  tether_inbox_indicator_refresh();
  tether_inbox_thread_ensure();
}

void tether_inbox_discard() {
  auto item = tether_inbox_take();
  if (!item) {
    feedback("dim", "Nothing incoming");
    return;
  }
  log(app::LogLevel::Info, "incoming discarded (" + std::to_string(item->text.size()) + " bytes) — inbox " +
                               std::to_string(tether_inbox().count()));
  feedback("dim", "Incoming discarded");
}

void tether_inbox_clear() {
  const size_t removed = tether_inbox().clear();
  tether_inbox_indicator_refresh();
  if (removed != 0) log(app::LogLevel::Info, "inbox cleared (" + std::to_string(removed) + " item(s))");
}

void tether_inbox_indicator_refresh() {
  auto parts = tether_parts();
  if (!parts.app_running || !parts.app_running()) return;
  if (auto st = tether_work_threads().spawn(tether_indicator_update); !st)
    log(app::LogLevel::Warn, "indicator refresh could not start: " + st.error());
}

void tether_inbox_thread_ensure() {
  if (g_inbox_thread.exchange(true)) return;
  auto st = tether_work_threads().spawn_named("tether-inbox", [] {
    do {
      core::clock().sleep_for(kInboxExpiryPeriod);
    } while (tether_inbox_expiry_pass());
  });
  if (!st) {
    g_inbox_thread = false;
    log(app::LogLevel::Warn, "inbox thread could not start: " + st.error());
  }
}

bool tether_inbox_expiry_pass() {
  const size_t expired = tether_inbox().expire();
  if (expired == 0) {
    if (tether_inbox().count() != 0) return true;
    g_inbox_thread = false;
    // A store that raced the flag's clearing starts a thread of its own.
    return false;
  }
  log(app::LogLevel::Info, std::to_string(expired) + " incoming item(s) expired — inbox " +
                               std::to_string(tether_inbox().count()));
  tether_inbox_indicator_refresh();
  feedback("dim", "Incoming expired");
  return true;
}

void tether_indicator_update() {
  auto ops = tether_parts().overlay;
  auto& st = indicator();
  std::lock_guard g(st.mu);
  const size_t count = tether_inbox().count();
  const uint64_t arrivals = tether_inbox().arrivals();
  const std::string label = kIndicatorWindow;
  if (count == 0) {
    const bool was = st.shown;
    st.shown = false;
    if (was && ops.hide) ops.hide(label);
    return;
  }
  if (st.shown && st.count == count && st.arrivals == arrivals) return;
  if (!ops.ensure_ready || !ops.emit || !ops.show) return;
  const bool cold = ops.missing && ops.missing(label);
  const auto requested = core::clock().now();
  if (auto ready = ops.ensure_ready(label); !ready) {
    log(app::LogLevel::Warn, "indicator window unavailable: " + ready.error());
    return;
  }
  const bool was = st.shown;
  st.shown = true;
  st.count = count;
  st.arrivals = arrivals;
  nlohmann::ordered_json payload;
  payload["count"] = count;
  payload["arrivals"] = arrivals;
  ops.emit(label, kIndicatorStateEvent, payload);
  if (!was) {
    ops.show(label, kIndicatorYOffset, kIndicatorWidth, kIndicatorHeight, kIndicatorOrder);
    if (ops.shown_note) ops.shown_note(label, cold, requested);
  }
}

std::string tether_drop_normalize(std::string_view text) {
  std::string unified;
  unified.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      unified.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      unified.push_back(text[i]);
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return unified;
  icu::UnicodeString composed = nfc->normalize(icu::UnicodeString::fromUTF8(unified), status);
  if (U_FAILURE(status)) return unified;
  std::string out;
  composed.toUTF8String(out);
  return out;
}

void tether_drop_thread(const std::string& gesture) {
  auto item = tether_inbox_take();
  if (!item) {
    feedback("dim", "Nothing incoming");
    return;
  }
  auto deliver = tether_parts().desk.deliver_text;
  core::Status done = deliver ? deliver(tether_drop_normalize(item->text)) : core::err("no delivery");
  if (done) {
    log(app::LogLevel::Info, "dropped " + std::to_string(item->text.size()) + " bytes (" + gesture + ") — inbox " +
                                 std::to_string(tether_inbox().count()));
    feedback("ok", "← " + tether_display_label(item->sender_label) + " · pasted");
    return;
  }
  log(app::LogLevel::Warn, "drop (" + gesture + ") failed: " + done.error() + " — item kept");
  tether_inbox_put_back(std::move(*item));
  feedback("fail", "✗ Drop failed");
}

}  // namespace quillon::tether
