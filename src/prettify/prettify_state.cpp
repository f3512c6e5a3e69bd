#include "prettify/prettify_state.h"

#include "app/logger.h"

namespace quillon::prettify {

namespace {

void log(app::LogLevel level, const char* target, const std::string& message) {
  app::session_log_line(level, target, message);
}

const char* yes_no(bool b) { return b ? "true" : "false"; }

uint64_t whole_secs(core::SteadyTime from, core::SteadyTime to) {
  if (to <= from) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(to - from).count());
}

nlohmann::ordered_json finding_json(const Finding& f) {
  nlohmann::ordered_json j;
  j["excerpt"] = f.excerpt;
  j["reason"] = f.reason;
  if (f.confidence) j["confidence"] = *f.confidence;
  return j;
}

}  // namespace

nlohmann::ordered_json prettify_status_json(const PrettifyStatus& s) {
  nlohmann::ordered_json j;
  j["busy"] = s.busy;
  j["armed"] = s.armed;
  j["armedAgeSecs"] = s.armed_age_secs;
  j["capturing"] = s.capturing;
  if (s.last) {
    nlohmann::ordered_json last;
    last["findings"] = nlohmann::ordered_json::array();
    for (const auto& f : s.last->findings) last["findings"].push_back(finding_json(f));
    last["sourceKind"] = s.last->source_kind;
    last["ageSecs"] = s.last->age_secs;
    j["last"] = std::move(last);
  } else {
    j["last"] = nullptr;
  }
  return j;
}

std::vector<std::string> prettify_parts_missing(const PrettifyParts& p) {
  std::vector<std::string> out;
  auto need = [&out](bool present, const char* name) {
    if (!present) out.emplace_back(name);
  };
  need(bool(p.session_verified), "session_verified");
  need(bool(p.settings), "settings");
  need(bool(p.app_available), "app_available");
  need(bool(p.toast), "toast");
  need(bool(p.dim_pop), "dim_pop");
  need(bool(p.cue), "cue");
  need(bool(p.warmup_spawn), "warmup_spawn");
  need(bool(p.highlights_reset), "highlights_reset");
  need(bool(p.release_modifiers), "release_modifiers");
  need(bool(p.overlay_ensure_ready), "overlay_ensure_ready");
  need(p.overlay_show && p.overlay_focus && p.overlay_hide, "overlay_window");
  need(bool(p.overlay_emit), "overlay_emit");
  need(bool(p.spawn), "spawn");
  return out;
}

PrettifyState::PrettifyState(PrettifyParts parts, std::atomic<bool>& selection_busy)
    : parts_(std::move(parts)), start_(core::clock().now()), selection_busy_(selection_busy) {}

void PrettifyState::set_parts(PrettifyParts parts) { parts_ = std::move(parts); }

uint64_t PrettifyState::clock_ms() const {
  auto d = core::clock().now() - start_;
  if (d.count() < 0) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

core::Result<std::shared_ptr<const settings::Settings>> PrettifyState::settings() const {
  if (!parts_.settings) return core::err("no settings");
  return parts_.settings();
}

bool PrettifyState::feature_enabled() const {
  if (!parts_.session_verified || !parts_.session_verified()) return false;
  auto s = settings();
  return s.ok() && s.value()->textEditorEnabled;
}

bool PrettifyState::arm_ticked_actions() {
  auto s = settings();
  const bool consistency = s.ok() && s.value()->textEditorConsistency;
  const bool grammar = s.ok() && s.value()->textEditorGrammar;
  if (consistency || grammar) {
    ticked_.store(static_cast<uint8_t>((consistency ? 1 : 0) + (grammar ? 2 : 0)));
    return true;
  }
  log(app::LogLevel::Info, "prettify", "press ignored: no Text-Editor action ticked");
  dim_overlay("Nothing ticked \u2014 see Text-Editor");
  return false;
}

PrettifyState::Actions PrettifyState::armed_actions() const {
  const uint8_t t = ticked_.load();
  return {(t & 1) != 0, (t & 2) != 0};
}

void PrettifyState::dim_overlay(const std::string& label) {
  if (!parts_.app_available || !parts_.app_available()) return;
  auto s = settings();
  if (!s.ok() || !s.value()->actionPopsEnabled || !s.value()->actionPopsPrettify) return;
  auto pop = parts_.dim_pop;
  if (!pop || !parts_.spawn) return;
  if (auto st = parts_.spawn([pop, label] { pop(label); }); !st)
    log(app::LogLevel::Warn, "prettify", "feedback pop not shown: " + st.error());
}

bool PrettifyState::capture_claim() {
  if (capturing_.load()) return false;
  const uint64_t now = clock_ms();
  const uint64_t deadline = claim_deadline_.load();
  if (deadline != 0 && now < deadline) return false;
  if (deadline != 0)
    log(app::LogLevel::Warn, "prettify",
        "stealing a stale capture claim (expired " + std::to_string(now - deadline) +
            "ms ago) \u2014 the previous capture never reported back");
  claim_deadline_.store(now + kClaimMs);
  selection_busy_.store(true);
  return true;
}

bool PrettifyState::capture_is_active() const {
  if (capturing_.load()) return true;
  const uint64_t deadline = claim_deadline_.load();
  return deadline != 0 && clock_ms() < deadline;
}

void PrettifyState::capture_reset() {
  claim_deadline_.store(0);
  capturing_.store(false);
  selection_busy_.store(false);
}

PrettifyStatus PrettifyState::status_snapshot() {
  const auto now = core::clock().now();
  {
    std::lock_guard g(last_mu_);
    if (last_ && now - last_->stored_at >= std::chrono::seconds(kLastResultSecs)) {
      last_.reset();
      log(app::LogLevel::Info, "prettify", "last result expired after idle");
    }
  }
  PrettifyStatus s;
  {
    std::lock_guard g(armed_mu_);
    if (armed_) {
      const uint64_t age = whole_secs(armed_->armed_at, now);
      if (age <= static_cast<uint64_t>(kArmedSecs - 1)) {
        s.armed = true;
        s.armed_age_secs = age;
      }
    }
  }
  {
    std::lock_guard g(last_mu_);
    if (last_) s.last = LastResultView{last_->findings, last_->source_kind, whole_secs(last_->stored_at, now)};
  }
  s.busy = false;
  s.capturing = capture_is_active();
  return s;
}

void PrettifyState::clear_state() {
  bool had_armed = false, had_last = false;
  {
    std::lock_guard g(armed_mu_);
    had_armed = armed_.has_value();
    armed_.reset();
  }
  {
    std::lock_guard g(last_mu_);
    had_last = last_.has_value();
    last_.reset();
  }
  std::function<void()> dropped;
  {
    std::lock_guard g(feed_mu_);
    dropped = std::move(feed_);
    feed_ = nullptr;
    feed_closed_ = true;
  }
  if (dropped) dropped();
  if (had_armed || had_last)
    log(app::LogLevel::Info, "prettify",
        std::string("cleared: armed=") + yes_no(had_armed) + " last=" + yes_no(had_last));
  if (parts_.app_available && parts_.app_available() && parts_.highlights_reset && parts_.spawn) {
    if (auto st = parts_.spawn(parts_.highlights_reset); !st)
      log(app::LogLevel::Warn, "prettify", "highlight reset not started: " + st.error());
  }
}

void PrettifyState::grammarify_undo_clear() {
  bool had = false;
  {
    std::lock_guard g(undo_mu_);
    had = undo_.has_value();
    undo_.reset();
  }
  if (had) log(app::LogLevel::Info, "grammarify", "cleared: undo dropped");
}

void PrettifyState::hold_box_set(std::optional<CaptureRect> box) {
  std::lock_guard g(box_mu_);
  hold_box_ = box;
}

std::optional<CaptureRect> PrettifyState::hold_box_take() {
  std::lock_guard g(box_mu_);
  auto b = hold_box_;
  hold_box_.reset();
  return b;
}

void PrettifyState::hold_ack(uint64_t gen) {
  uint64_t cur = hold_confirmed_.load();
  while (gen > cur && !hold_confirmed_.compare_exchange_weak(cur, gen)) {
  }
}

void PrettifyState::tap_key_set(std::optional<platform::macos::Key> key) {
  std::lock_guard g(tap_key_mu_);
  tap_key_ = key;
}

std::optional<platform::macos::Key> PrettifyState::tap_key() const {
  std::lock_guard g(tap_key_mu_);
  return tap_key_;
}

void PrettifyState::armed_put(std::optional<ArmedState> a) {
  std::lock_guard g(armed_mu_);
  armed_ = a;
}

void PrettifyState::last_result_put(std::optional<LastResult> r) {
  std::lock_guard g(last_mu_);
  last_ = std::move(r);
}

void PrettifyState::grammar_undo_put(std::optional<GrammarUndo> u) {
  std::lock_guard g(undo_mu_);
  undo_ = u;
}

void PrettifyState::highlight_feed_open(std::function<void()> sender_dropped) {
  std::lock_guard g(feed_mu_);
  feed_ = std::move(sender_dropped);
  feed_closed_ = false;
}

bool PrettifyState::highlight_feed_closed() const {
  std::lock_guard g(feed_mu_);
  return feed_closed_;
}

}  // namespace quillon::prettify
