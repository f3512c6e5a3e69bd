#include "autorun/autorun_commands.h"

#include <algorithm>

#include "auth/device_fingerprint.h"
#include "autorun/autorun_runner.h"
#include "autorun/autorun_store.h"
#include "crypto/uuid.h"
#include "quicklaunch/quicklaunch_commands.h"
#include "settings/store/settings_store.h"
#include "sync/tombstones.h"
#include "sync/utc_stamp.h"

namespace quillon::autorun {

namespace {

bool blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

core::Status save_error(const core::Status& st) {
  if (st) return st;
  return core::err("Save error: " + st.error());
}

}  // namespace

nlohmann::ordered_json autorun_get_state() {
  const AutorunData d = autorun_snapshot();
  nlohmann::ordered_json out;
  out["sequences"] = nlohmann::ordered_json::array();
  for (const auto& s : d.sequences) out["sequences"].push_back(autorun_sequence_value(s));
  out["assignments"] = autorun_assignments_value(d.assignments);
  out["deviceId"] = auth::device_fingerprint();
  out["deviceLabel"] = device_display_label();
  return out;
}

core::Result<nlohmann::ordered_json> autorun_upsert_sequence(AutorunSequence seq) {
  const std::string now = sync::utc_stamp_now();
  if (blank(seq.id)) seq.id = crypto::new_uuid_v4();
  seq.updatedAt = now;
  auto st = autorun_store_change([&](AutorunData& d) {
    auto it = std::find_if(d.sequences.begin(), d.sequences.end(), [&](const AutorunSequence& s) { return s.id == seq.id; });
    if (it != d.sequences.end()) {
      seq.createdAt = it->createdAt;
      *it = seq;
    } else {
      seq.createdAt = now;
      d.sequences.push_back(seq);
    }
    return true;
  });
  if (!st) return core::err(save_error(st).error());
  return autorun_sequence_value(seq);
}

core::Status autorun_delete_sequence(std::string id) {
  bool removed = false;
  std::vector<std::string> devices;
  auto st = autorun_store_change([&](AutorunData& d) {
    removed = std::erase_if(d.sequences, [&](const AutorunSequence& s) { return s.id == id; }) > 0;
    if (!removed) return false;
    for (const auto& a : d.assignments)
      if (a.sequenceId == id) devices.push_back(a.id);
    std::erase_if(d.assignments, [&](const AutorunDeviceAssignment& a) { return a.sequenceId == id; });
    return true;
  });
  if (!removed) return core::err("Autorun sequence not found: " + id);
  if (!st) return save_error(st);
  (void)sync::tombstone_record(id, "Autorun");
  for (const auto& d : devices) (void)sync::tombstone_record(d, "Autorun");
  return {};
}

core::Status autorun_set_device_assignment(std::string sequence_id) {
  const std::string fp = auth::device_fingerprint();
  const std::string label = device_display_label();
  const std::string now = sync::utc_stamp_now();
  (void)sync::tombstones_forget({fp});
  return save_error(autorun_store_change([&](AutorunData& d) {
    AutorunDeviceAssignment a{fp, label, sequence_id, now};
    auto it = std::find_if(d.assignments.begin(), d.assignments.end(),
                           [&](const AutorunDeviceAssignment& x) { return x.id == fp; });
    if (it != d.assignments.end()) *it = a;
    else d.assignments.push_back(a);
    return true;
  }));
}

core::Status autorun_clear_device_assignment(std::string device_id) {
  bool removed = false;
  auto st = autorun_store_change([&](AutorunData& d) {
    removed = std::erase_if(d.assignments, [&](const AutorunDeviceAssignment& a) { return a.id == device_id; }) > 0;
    return removed;
  });
  if (!removed) return {};
  if (!st) return save_error(st);
  (void)sync::tombstone_record(device_id, "Autorun");
  return {};
}

core::Result<nlohmann::ordered_json> autorun_quicklaunch_apps() { return quicklaunch::quicklaunch_get_all_apps(); }

void autorun_run_now(std::optional<std::string> sequence_id) { autorun_start(sequence_id, true, "run-now"); }

void autorun_close_now() {
  autorun_request_abort("close-now");
  auto s = settings::settings_current();
  autorun_autologoff("close-now", s ? s->autologoffForceKillSecs : kDefaultForceKillSecs);
}

}  // namespace quillon::autorun
