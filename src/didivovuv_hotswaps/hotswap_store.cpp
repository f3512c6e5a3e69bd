#include "didivovuv_hotswaps/hotswap_store.h"

#include "app/logger.h"
#include "didivovuv_hotswaps/hotswap_match.h"
#include "sync/item_list_store.h"
#include "sync/utc_stamp.h"

namespace quillon::didivovuv_hotswaps {

namespace {

using Store = sync::ItemListStore<HotswapData, Hotswap>;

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
  static auto* s = new Store({
      .file_name = kHotswapsFile,
      .log_target = kLogTarget,
      .kind = sync::SyncFileType::DidivovuvHotswaps,
      .tombstone_kind = "DidivovuvHotswaps",
      .items = &HotswapData::hotswaps,
      .not_found = "Hotswap not found: ",
      .parse = [](std::string_view text) { return hotswap_data_from_text(text); },
      .serialize = [](const HotswapData& d) { return hotswap_data_serialize(d); },
      .repair = repair_pattern_flags,
      .keep_committed = true,
  });
  return *s;
}

}  // namespace

core::Result<HotswapData> hotswaps_load() { return store().file_store().load_file(); }

HotswapSnapshot hotswaps_cached() { return store().committed(); }

void hotswaps_cache_replace(const HotswapData& data) { store().commit(std::make_shared<const HotswapData>(data)); }

core::Status hotswaps_reload() {
  if (auto r = store().reload(); !r) return core::err("Failed to reload hotswaps: " + r.error());
  return {};
}

void hotswaps_store_reset() { store().reset(); }

core::Result<std::optional<Hotswap>> hotswaps_add_swap(const std::string& id, const std::string& replacement,
                                                       bool line_scope) {
  std::string text = trim_space(replacement);
  if (text.empty()) return core::err("Swap replacement is empty");
  auto w = store().file_store().write();
  for (auto& h : w->hotswaps) {
    if (h.id != id) continue;
    for (const auto& s : h.swaps)
      if (trim_space(s.replacement) == text) return std::optional<Hotswap>{};
    bool line = line_scope || h.matchMode == HotswapMatchMode::And;
    h.swaps.push_back({text, line ? HotswapScope::Line : HotswapScope::Trigger});
    h.updatedAt = sync::utc_stamp_now();
    Hotswap copy = h;
    if (auto r = store().save(std::move(w)); !r) return core::err(r.error());
    return std::optional<Hotswap>{std::move(copy)};
  }
  return core::err("Hotswap not found: " + id);
}

nlohmann::ordered_json cmd_hotswaps_get_all() {
  auto out = nlohmann::ordered_json::array();
  for (const auto& h : store().file_store().snapshot()->hotswaps) out.push_back(hotswap_to_value(h));
  return out;
}

core::Result<nlohmann::ordered_json> cmd_hotswaps_create(const HotswapInput& input) {
  auto h = store().create([&](Hotswap& n) {
    n.trigger = input.trigger;
    n.matchMode = input.matchMode;
    n.pattern = input.pattern;
    n.swaps = input.swaps;
    n.enabled = input.enabled;
  });
  if (!h) return core::err(h.error());
  return hotswap_to_value(*h);
}

core::Result<nlohmann::ordered_json> cmd_hotswaps_update(const std::string& id, const HotswapUpdate& u) {
  auto h = store().update(id, [&](Hotswap& x) {
    if (u.trigger) x.trigger = *u.trigger;
    if (u.matchMode) x.matchMode = *u.matchMode;
    if (u.pattern) x.pattern = *u.pattern;
    if (u.swaps) x.swaps = *u.swaps;
    if (u.enabled) x.enabled = *u.enabled;
  });
  if (!h) return core::err(h.error());
  return hotswap_to_value(*h);
}

core::Status cmd_hotswaps_delete(const std::string& id) { return store().remove(id); }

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
