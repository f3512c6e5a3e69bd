#include "unprotected_passwords/rollout/key_tasks.h"

#include <mutex>

#include <fmt/format.h>

#include "app/logger.h"
#include "core/clock.h"
#include "core/json_record.h"
#include "core/strict_json.h"
#include "crypto/key_protection.h"
#include "unprotected_passwords/rollout/rollout_state.h"
#include "unprotected_passwords/unprotected_password_store.h"
#include "zcrypt/key_slot.h"
#include "zcrypt/notes_key.h"

namespace quillon::unprotected_passwords {

using core::json_field;
using enum core::JsonPresence;

namespace {

constexpr std::string_view kTarget = "unprotected/seal";

struct ReportResponse {
  bool success = false;
  std::optional<std::string> message;
  std::optional<bool> seal_gate_open;
  std::optional<uint32_t> blocking_devices;
  std::optional<bool> zc_gate_open;
};

constexpr core::JsonField<ReportResponse> kReportFields[] = {
    json_field<&ReportResponse::success>("success", Required),
    json_field<&ReportResponse::message>("message"),
    json_field<&ReportResponse::seal_gate_open>("seal_gate_open"),
    json_field<&ReportResponse::blocking_devices>("blocking_devices"),
    json_field<&ReportResponse::zc_gate_open>("zc_gate_open"),
};
constexpr core::JsonRecordShape<ReportResponse> kReport{"struct ReportResponse", kReportFields};

std::mutex g_mu;
KeyTaskStarter& starter() {
  static auto* s = new KeyTaskStarter;
  return *s;
}
KeyTaskStarter starter_copy() {
  std::lock_guard g(g_mu);
  return starter();
}

int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(core::clock().utc_now().time_since_epoch()).count();
}

core::Result<ReportResponse> report_call() {
  auto s = zcrypt::key_task_services();
  auto reply = zcrypt::notes_key_post(
      s, "report", fmt::format(R"(,"app_version":"{}","os":"macos")", kReportAppVersion));
  if (!reply) return core::err(reply.error());
  auto v = core::parse_json(reply->body, core::JsonForm::Text);
  if (!v) return core::err(zcrypt::notes_key_parse_error("report", reply->status, core::json_error_text(v.error(), reply->body)));
  auto r = core::json_read_new(*v, core::JsonForm::Text, kReport);
  if (!r) return core::err(zcrypt::notes_key_parse_error("report", reply->status, core::json_error_text(r.error(), reply->body)));
  if (!r->success) return core::err(zcrypt::notes_key_refusal(reply->status, r->message));
  return std::move(*r);
}

}  // namespace

void key_task_starter_set(KeyTaskStarter s) {
  std::lock_guard g(g_mu);
  starter() = std::move(s);
}

std::string zcrypt_status_json() {
  return fmt::format(R"({{"available":{},"attempted":{},"unprotectedSealing":{}}})", zcrypt::zcrypt_key_present(),
                     zcrypt::zcrypt_fetch_attempted().load(), seal_rollout_is_latched());
}

std::atomic<bool>& report_in_flight() {
  static std::atomic<bool> flag{false};
  return flag;
}

std::atomic<int64_t>& last_report_at() {
  static std::atomic<int64_t> at{0};
  return at;
}

void key_tasks_forget() { last_report_at().store(0); }

void zcrypt_start_key_tasks() {
  auto st = starter_copy();
  const bool verified = st.session_verified_recently && st.session_verified_recently();
  // 1. The report.
  if (!(seal_rollout_is_latched() && zc_state().gateOpen) && verified) {
    int64_t now = now_seconds();
    bool expected = false;
    if (now >= last_report_at().load() + kReportSpacingSeconds && report_in_flight().compare_exchange_strong(expected, true)) {
      if (!st.spawn || !st.spawn([now] { zc_rollout_report_task(now); })) report_in_flight().store(false);
    }
  }
  // 2. The fetch.
  if (!crypto::memory_protection_key_cell()) {
    zcrypt::zcrypt_fetch_attempted().store(true);
    return;
  }
  if (zcrypt::zcrypt_key_present() || !verified) return;
  bool expected = false;
  if (!zcrypt::zcrypt_fetch_in_flight().compare_exchange_strong(expected, true)) return;
  if (!st.spawn || !st.spawn(zcrypt::zcrypt_key_fetch_task)) zcrypt::zcrypt_fetch_in_flight().store(false);
}

void zc_rollout_report_task(int64_t started_at) {
  auto r = report_call();
  report_in_flight().store(false);
  if (!r) {
    app::session_log_line(app::LogLevel::Warn, kTarget, "version report failed: " + r.error());
    return;
  }
  if (r->zc_gate_open.value_or(false)) (void)zc_gate_open_set();
  last_report_at().exchange(started_at);
  if (!r->seal_gate_open.value_or(false)) {
    app::session_log_line(app::LogLevel::Debug, kTarget,
                          fmt::format("gate closed: {} active device(s) below the sealing build",
                                      r->blocking_devices.value_or(0)));
    return;
  }
  if (seal_rollout_is_latched()) return;
  auto s = zcrypt::key_task_services();
  if (s.run_blocking) {
    s.run_blocking(zc_gate_open_step);
  } else {
    zc_gate_open_step();
  }
}

void zc_gate_open_step() {
  if (!seal_rollout_latch("server gate open")) return;
  unprotected_seal_reload();
  auto s = zcrypt::key_task_services();
  if (s.emit_ready) s.emit_ready();
}

void unprotected_seal_reload() {
  if (auto st = unprotected_passwords_reload(); !st)
    app::session_log_line(app::LogLevel::Error, kTarget, "reload after Z-Crypt key arrival failed: " + st.error());
}

}  // namespace quillon::unprotected_passwords
