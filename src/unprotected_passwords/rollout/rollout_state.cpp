#include "unprotected_passwords/rollout/rollout_state.h"

#include <mutex>

#include "app/data_folder.h"
#include "app/logger.h"
#include "core/env.h"
#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/strict_json.h"

namespace quillon::unprotected_passwords {

using core::json_field;
namespace jk = core::json_kinds;

namespace {

constexpr std::string_view kSealTarget = "unprotected/seal";
constexpr std::string_view kZcTarget = "zcrypt/zc";

constexpr core::JsonField<RolloutState> kRolloutFields[] = {
    json_field<&RolloutState::sealLatched>("sealLatched"),
    json_field<&RolloutState::sealVerifiedAt>("sealVerifiedAt"),
    json_field<&RolloutState::lastCheckAt>("lastCheckAt"),
    json_field<&RolloutState::purgeCleanAt>("purgeCleanAt"),
};
constexpr core::JsonRecordShape<RolloutState> kRollout{"struct RolloutState", kRolloutFields};

constexpr core::JsonField<ZcState> kZcFields[] = {
    json_field<&ZcState::gateOpen>("gateOpen"),
    json_field<&ZcState::notesLatched>("notesLatched"),
    json_field<&ZcState::passwordsLatched>("passwordsLatched"),
};
constexpr core::JsonRecordShape<ZcState> kZc{"struct ZcState", kZcFields};

// One state file: loaded at first use, saved under its lock.
template <class T, const auto& Shape>
class StateCell {
 public:
  StateCell(const char* file, std::string_view target) : file_(file), target_(target) {}

  std::filesystem::path path() const { return app::app_data_dir() / file_; }

  template <class F>
  auto with(F&& f) {
    std::lock_guard g(mu_);
    load_locked();
    return f(value_);
  }

  void save_locked() {
    std::string out;
    core::JsonWriter w(out, true);
    core::json_write_record<Shape>(w, value_);
    (void)app::ensure_app_data_dir();
    if (auto st = core::env().write_file_atomic(path(), out); !st)
      app::session_log_line(app::LogLevel::Warn, target_, "rollout state write failed: " + st.error());
  }

  void save() {
    std::lock_guard g(mu_);
    load_locked();
    save_locked();
  }

  void forget() {
    std::lock_guard g(mu_);
    (void)core::env().remove_file(path());
    value_ = T{};
    loaded_ = false;
  }

 private:
  void load_locked() {
    if (loaded_) return;
    loaded_ = true;
    value_ = T{};
    auto text = core::env().read_file_if_exists(path());
    if (!text || !*text) return;
    auto v = core::parse_json(**text, core::JsonForm::Text);
    if (!v) return;
    auto r = core::json_read_new(*v, core::JsonForm::Text, Shape);
    if (r) value_ = std::move(*r);
  }

  const char* file_;
  std::string_view target_;
  std::mutex mu_;
  bool loaded_ = false;
  T value_{};
};

using RolloutCell = StateCell<RolloutState, kRollout>;
using ZcCell = StateCell<ZcState, kZc>;

RolloutCell& rollout_cell() {
  static auto* c = new RolloutCell("unprotected_seal_rollout.json", kSealTarget);
  return *c;
}

ZcCell& zc_cell() {
  static auto* c = new ZcCell("zc_rollout.json", kZcTarget);
  return *c;
}

}  // namespace

std::filesystem::path seal_rollout_state_path() { return rollout_cell().path(); }
std::filesystem::path zc_state_path() { return zc_cell().path(); }

bool seal_rollout_is_latched() {
  return rollout_cell().with([](RolloutState& s) { return s.sealLatched; });
}

bool seal_rollout_latch(const std::string& reason) {
  auto& cell = rollout_cell();
  bool switched = cell.with([&](RolloutState& s) {
    if (s.sealLatched) return false;
    s.sealLatched = true;
    cell.save_locked();
    return true;
  });
  if (switched) app::session_log_line(app::LogLevel::Info, kSealTarget, "gate latched open (" + reason + ")");
  return switched;
}

void seal_rollout_observe(const std::vector<UnprotectedPassword>& entries) {
  for (const auto& e : entries)
    if (e.is_sealed()) {
      seal_rollout_latch("sealed entry observed");
      return;
    }
}

std::vector<std::string> sealed_entry_ids(const std::vector<UnprotectedPassword>& entries) {
  std::vector<std::string> ids;
  for (const auto& e : entries)
    if (e.is_sealed()) ids.push_back(e.id);
  return ids;
}

RolloutState seal_rollout_state() {
  return rollout_cell().with([](RolloutState& s) { return s; });
}

void seal_rollout_update(const std::function<void(RolloutState&)>& change) {
  auto& cell = rollout_cell();
  cell.with([&](RolloutState& s) {
    change(s);
    cell.save_locked();
    return 0;
  });
}

void seal_rollout_stamp_check(const std::string& time) {
  seal_rollout_update([&](RolloutState& s) { s.lastCheckAt = time; });
}

ZcState zc_state() {
  return zc_cell().with([](ZcState& s) { return s; });
}

bool zc_gate_open_set() {
  auto& cell = zc_cell();
  bool opened = cell.with([&](ZcState& s) {
    if (s.gateOpen) return false;
    s.gateOpen = true;
    cell.save_locked();
    return true;
  });
  if (opened) app::session_log_line(app::LogLevel::Info, kZcTarget, "container gate open (server)");
  return opened;
}

namespace {

bool* container_latch_of(ZcState& s, sync::SyncFileType kind) {
  if (kind == sync::SyncFileType::Notes) return &s.notesLatched;
  if (kind == sync::SyncFileType::UnprotectedPasswords) return &s.passwordsLatched;
  return nullptr;
}

}  // namespace

bool zc_container_latch(sync::SyncFileType kind, const std::string& reason) {
  auto& cell = zc_cell();
  bool switched = cell.with([&](ZcState& s) {
    bool* latch = container_latch_of(s, kind);
    if (!latch || *latch) return false;
    *latch = true;
    cell.save_locked();
    return true;
  });
  if (switched)
    app::session_log_line(app::LogLevel::Info, kZcTarget,
                          std::string(sync::sync_file_type_name(kind)) + " switched to .zc (" + reason + ")");
  return switched;
}

bool zc_container_latched(sync::SyncFileType kind) {
  return zc_cell().with([&](ZcState& s) {
    bool* latch = container_latch_of(s, kind);
    return latch && *latch;
  });
}

void seal_rollout_state_save() { rollout_cell().save(); }
void zc_state_save() { zc_cell().save(); }
void seal_rollout_forget() { rollout_cell().forget(); }
void zc_state_forget() { zc_cell().forget(); }

}  // namespace quillon::unprotected_passwords
