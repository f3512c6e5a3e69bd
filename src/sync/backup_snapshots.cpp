#include "sync/backup_snapshots.h"

#include "sync/sync_loop.h"
#include "sync/sync_manager.h"
#include "sync/sync_services.h"

namespace quillon::sync {

namespace {

constexpr const char* kNotAuthenticated = "Not authenticated";

bool gate_open() {
  auto s = sync_services();
  return s.session_verified_recently && s.session_verified_recently();
}

std::optional<std::string> text_member(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

core::Result<std::vector<SnapshotInfo>> snapshot_list_from_answer(const nlohmann::json& answer) {
  if (!answer.is_object()) return core::err("Malformed snapshot list");
  auto list = answer.find("snapshots");
  if (list == answer.end() || !list->is_array()) return core::err("Malformed snapshot list");
  std::vector<SnapshotInfo> out;
  for (const auto& el : *list) {
    if (!el.is_object()) continue;
    auto folder = text_member(el, "folder");
    if (!folder) continue;
    SnapshotInfo s;
    s.folder = std::move(*folder);
    if (auto kind = text_member(el, "kind")) s.kind = std::move(*kind);
    if (auto created = text_member(el, "createdAt")) s.createdAt = std::move(*created);
    if (auto files = el.find("files"); files != el.end() && files->is_array()) {
      for (const auto& f : *files) {
        if (!f.is_object()) continue;
        auto name = text_member(f, "name");
        if (!name) continue;
        SnapshotFileInfo info{std::move(*name), 0};
        if (auto size = f.find("size"); size != f.end()) {
          if (size->is_number_unsigned()) info.size = size->get<uint64_t>();
          else if (size->is_number_integer() && size->get<int64_t>() > 0) info.size = size->get<uint64_t>();
        }
        s.files.push_back(std::move(info));
      }
    }
    if (auto pinned = el.find("pinned"); pinned != el.end() && pinned->is_boolean()) s.pinned = pinned->get<bool>();
    out.push_back(std::move(s));
  }
  return out;
}

nlohmann::ordered_json snapshot_info_json(const SnapshotInfo& s) {
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (const auto& f : s.files) files.push_back({{"name", f.name}, {"size", f.size}});
  return {{"folder", s.folder}, {"kind", s.kind}, {"createdAt", s.createdAt}, {"files", std::move(files)},
          {"pinned", s.pinned}};
}

core::Result<core::JsonText> backup_list_snapshots() {
  if (!gate_open()) return core::err(kNotAuthenticated);
  core::Result<nlohmann::json> answer = core::err("");
  {
    SyncManagerRead r;
    if (!r.slot()) return core::err(kSyncNotInitialized);
    answer = backup_api_call("GET", r.slot()->api, "list");
  }
  if (!answer) return std::move(answer).take_error();
  auto list = snapshot_list_from_answer(*answer);
  if (!list) return std::move(list).take_error();
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& s : *list) out.push_back(snapshot_info_json(s));
  return core::JsonText{out.dump()};
}

core::Result<core::JsonText> backup_run_snapshot_now() {
  if (!gate_open()) return core::err(kNotAuthenticated);
  core::Result<nlohmann::json> answer = core::err("");
  {
    SyncManagerRead r;
    if (!r.slot()) return core::err(kSyncNotInitialized);
    answer = backup_snapshot_request(r.slot()->api);
  }
  if (!answer) return std::move(answer).take_error();
  return core::JsonText{answer->dump()};
}

}  // namespace quillon::sync
