#include "didivovuv_hotswaps/hotswap_store.h"

#include <mutex>
#include <shared_mutex>

#include "app/json_file_store.h"
#include "app/logger.h"
#include "app/store_files.h"
#include "crypto/uuid.h"
#include "didivovuv_hotswaps/hotswap_match.h"
#include "sync/sync_record_change.h"
#include "sync/tombstones.h"
#include "sync/utc_stamp.h"

namespace quillon::didivovuv_hotswaps {

namespace {

using Store = app::JsonFileStore<HotswapData>;

// "exact" hotswaps whose trigger holds a capture are patterns (older files
// lost the flag); the repair lives in memory until the next save.
bool repair_pattern_flags(HotswapData& d) {
  size_t repaired = 0;
  for (auto& h : d.hotswaps) {
    if (h.pattern || h.matchMode != HotswapMatchMode::Exact) continue;
    bool capture = false;
    for (const auto& s : hotswap_split_template(h.trigger)) capture = capture || s.capture;
    if (!capture) continue;
    h.pattern = true;
    ++repaired;
  }
  if (repaired > 0)
    app::session_log_line(app::LogLevel::Info, kLogTarget,
                          "restored pattern flag on " + std::to_string(repaired) + " hotswap(s) from their capture tokens");
  return false;
}

Store& store() {
  static auto* s = new Store(app::JsonFileSpec<HotswapData>{
      .file_name = kHotswapsFile,
      .log_target = kLogTarget,
      .per_user = true,
      .parse = [](std::string_view text) { return hotswap_data_from_text(text); },
      .serialize = [](const HotswapData& d) { return hotswap_data_serialize(d); },
      .empty = nullptr,
      .after_load =
          [](HotswapData& d) {
            app::ownership_check_foreign(kHotswapsFile, d.ownerId);
            return repair_pattern_flags(d);
          },
      .stamp_owner = [](HotswapData& d, const std::string& user) { d.ownerId = user; },
      .after_save = [] { sync::sync_record_change(sync::SyncFileType::DidivovuvHotswaps); },
  });
  return *s;
}

struct Cache {
  std::shared_mutex mu;
  HotswapSnapshot snap;
};
Cache& cache() {
  static auto* c = new Cache;
  return *c;
}

core::Status saved(Store::Writer w) {
  const HotswapData copy = w.data();
  if (auto r = store().save(std::move(w)); !r) return core::err("Save error: " + r.error());
  hotswaps_cache_replace(copy);
  return {};
}

}  // namespace

core::Result<HotswapData> hotswaps_load() { return store().load_file(); }

HotswapSnapshot hotswaps_cached() {
  auto& c = cache();
  {
    std::shared_lock g(c.mu);
    if (c.snap) return c.snap;
  }
  // First use: the store's own load (a file that cannot be read is set aside
  // there, once; nothing here writes it).
  auto loaded = store().snapshot();
  std::unique_lock g(c.mu);
  if (!c.snap) c.snap = std::move(loaded);
  return c.snap;
}

void hotswaps_cache_replace(const HotswapData& data) {
  auto fresh = std::make_shared<const HotswapData>(data);
  std::unique_lock g(cache().mu);
  cache().snap = std::move(fresh);
}

core::Status hotswaps_reload() {
  if (auto r = store().reload(); !r) return core::err("Failed to reload hotswaps: " + r.error());
  hotswaps_cache_replace(*store().snapshot());
  return {};
}

void hotswaps_store_reset() {
  store().reset();
  std::unique_lock g(cache().mu);
  cache().snap.reset();
}

core::Result<std::optional<Hotswap>> hotswaps_add_swap(const std::string& id, const std::string& replacement,
                                                       bool line_scope) {
  std::string text = trim_space(replacement);
  if (text.empty()) return core::err("Swap replacement is empty");
  auto w = store().write();
  for (auto& h : w->hotswaps) {
    if (h.id != id) continue;
    for (const auto& s : h.swaps)
      if (trim_space(s.replacement) == text) return std::optional<Hotswap>{};
    bool line = line_scope || h.matchMode == HotswapMatchMode::And;
    h.swaps.push_back({text, line ? HotswapScope::Line : HotswapScope::Trigger});
    h.updatedAt = sync::utc_stamp_now();
    Hotswap copy = h;
    if (auto r = saved(std::move(w)); !r) return core::err(r.error());
    return std::optional<Hotswap>{std::move(copy)};
  }
  return core::err("Hotswap not found: " + id);
}

nlohmann::ordered_json cmd_hotswaps_get_all() {
  auto out = nlohmann::ordered_json::array();
  for (const auto& h : store().snapshot()->hotswaps) out.push_back(hotswap_to_value(h));
  return out;
}

core::Result<nlohmann::ordered_json> cmd_hotswaps_create(const HotswapInput& input) {
  auto w = store().write();
  Hotswap h;
  h.id = crypto::new_uuid_v4();
  h.createdAt = sync::utc_stamp_now();
  h.updatedAt = h.createdAt;
  h.trigger = input.trigger;
  h.matchMode = input.matchMode;
  h.pattern = input.pattern;
  h.swaps = input.swaps;
  h.enabled = input.enabled;
  w->hotswaps.push_back(h);
  if (auto r = saved(std::move(w)); !r) return core::err(r.error());
  return hotswap_to_value(h);
}

core::Result<nlohmann::ordered_json> cmd_hotswaps_update(const std::string& id, const HotswapUpdate& u) {
  auto w = store().write();
  for (auto& h : w->hotswaps) {
    if (h.id != id) continue;
    if (u.trigger) h.trigger = *u.trigger;
    if (u.matchMode) h.matchMode = *u.matchMode;
    if (u.pattern) h.pattern = *u.pattern;
    if (u.swaps) h.swaps = *u.swaps;
    if (u.enabled) h.enabled = *u.enabled;
    h.updatedAt = sync::utc_stamp_now();
    Hotswap copy = h;
    if (auto r = saved(std::move(w)); !r) return core::err(r.error());
    return hotswap_to_value(copy);
  }
  return core::err("Hotswap not found: " + id);
}

core::Status cmd_hotswaps_delete(const std::string& id) {
  auto w = store().write();
  auto n = std::erase_if(w->hotswaps, [&](const Hotswap& h) { return h.id == id; });
  if (n == 0) return core::err("Hotswap not found: " + id);
  if (auto r = saved(std::move(w)); !r) return r;
  (void)sync::tombstone_record(id, "DidivovuvHotswaps");
  return {};
}

core::Result<nlohmann::ordered_json> cmd_hotswaps_add_swap(const std::string& id, const std::string& replacement,
                                                           const std::optional<std::string>& scope) {
  auto r = hotswaps_add_swap(id, replacement, scope && *scope == "line");
  if (!r) return core::err(r.error());
  if (!*r) return nlohmann::ordered_json{{"outcome", "duplicate"}};
  return nlohmann::ordered_json{{"outcome", "added"}, {"hotswap", hotswap_to_value(**r)}};
}

nlohmann::ordered_json cmd_hotswaps_preview(const HotswapInput& rule, const std::string& sample) {
  return hotswap_preview_to_value(hotswap_preview(rule, sample));
}

}  // namespace quillon::didivovuv_hotswaps
