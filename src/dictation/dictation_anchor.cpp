#include "dictation/dictation_anchor.h"

#include <atomic>

#include "app/logger.h"
#include "settings/store/settings_store.h"
#include "shell/ipc_events.h"

namespace quillon::dictation {

namespace {

std::atomic<uint64_t>& anchor_generation() {
  static std::atomic<uint64_t> g{0};
  return g;
}

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::optional<DictationAnchor> dictation_anchor_from_settings(const settings::Settings& s) {
  if (s.dictationAnchorExe.empty()) return std::nullopt;
  return DictationAnchor{s.dictationAnchorExe, s.dictationAnchorClass};
}

nlohmann::ordered_json anchor_status_json(const AnchorStatus& status) {
  nlohmann::ordered_json j;
  j["configured"] = status.configured;
  j["exe"] = or_null(status.exe);
  j["class"] = or_null(status.window_class);
  j["title"] = or_null(status.title);
  j["resolved"] = status.resolved;
  j["hwndId"] = or_null(status.hwndId);
  return j;
}

AnchorStatus anchor_status_of(const settings::Settings& s) {
  AnchorStatus status;
  if (auto anchor = dictation_anchor_from_settings(s)) {
    status.configured = true;
    status.exe = anchor->exe;
    status.window_class = anchor->window_class;
  }
  return status;
}

core::Result<nlohmann::ordered_json> dictation_anchor_status() {
  auto snap = settings::settings_snapshot();
  if (!snap) return core::err(snap.error());
  return anchor_status_json(anchor_status_of(**snap));
}

core::Status dictation_anchor_clear() {
  auto snap = settings::settings_snapshot();
  if (!snap) return core::err(snap.error());
  settings::Settings s = **snap;
  s.dictationAnchorExe.clear();
  s.dictationAnchorClass.clear();
  auto committed = settings::settings_commit(std::move(s));
  if (!committed) return core::err(committed.error());
  ++anchor_generation();
  app::session_log_line(app::LogLevel::Info, "dictation", "[DictationKeepalive] anchor cleared");
  shell::emit_ordered(kDictationAnchorChanged, anchor_status_json(anchor_status_of(*committed)));
  return core::ok_status();
}

core::Status dictation_anchor_set(int64_t /*hwnd_id*/) { return core::err("Dictation anchor is Windows-only"); }

nlohmann::json dictation_anchor_list_windows() { return nlohmann::json::array(); }

uint64_t dictation_anchor_generation() { return anchor_generation().load(); }

}  // namespace quillon::dictation
