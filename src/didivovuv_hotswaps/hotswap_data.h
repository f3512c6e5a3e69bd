// The records of didivovuv_hotswaps.json: `HotswapData` {"hotswaps": [...],
// "ownerId"?}, `Hotswap` (id, trigger, matchMode, pattern, swaps, enabled,
// createdAt, updatedAt, all written in that order) and `HotswapSwap`
// {replacement, scope}. Reading: key order free, unknown keys skipped, a
// record may be a positional array; a hotswap without "id", a swap without
// "replacement", or a match mode or scope outside the listed words makes the
// whole file unreadable. Pretty JSON with a two-space indent.
// Also the command argument records (`HotswapInput` with defaults,
// `HotswapUpdate` with every key optional) and the JSON replies.
// Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "core/result.h"

namespace quillon::didivovuv_hotswaps {

enum class HotswapMatchMode { Exact, Included, And };
enum class HotswapScope { Trigger, Line };

struct HotswapSwap {
  std::string replacement;
  HotswapScope scope = HotswapScope::Trigger;
};

struct Hotswap {
  std::string id;
  std::string trigger;
  HotswapMatchMode matchMode = HotswapMatchMode::Exact;
  bool pattern = false;
  std::vector<HotswapSwap> swaps;
  bool enabled = true;
  std::string createdAt;
  std::string updatedAt;
};

struct HotswapData {
  std::vector<Hotswap> hotswaps;
  std::optional<std::string> ownerId;
};

// The "hotswap" argument of create and preview: absent keys take the
// record's defaults.
struct HotswapInput {
  std::string trigger;
  HotswapMatchMode matchMode = HotswapMatchMode::Exact;
  bool pattern = false;
  std::vector<HotswapSwap> swaps;
  bool enabled = true;
};

// The "hotswap" argument of update: an absent key leaves the field alone.
struct HotswapUpdate {
  std::optional<std::string> trigger;
  std::optional<HotswapMatchMode> matchMode;
  std::optional<bool> pattern;
  std::optional<std::vector<HotswapSwap>> swaps;
  std::optional<bool> enabled;
};

std::string_view match_mode_name(HotswapMatchMode m);

core::Result<HotswapData> hotswap_data_from_text(std::string_view text);
std::string hotswap_data_serialize(const HotswapData& d);

core::JsonResult<HotswapInput> hotswap_input_from_json(const core::JsonValue& v);
core::JsonResult<HotswapUpdate> hotswap_update_from_json(const core::JsonValue& v);
core::JsonResult<HotswapSwap> hotswap_swap_from_json_value(const core::JsonValue& v);

nlohmann::ordered_json hotswap_to_value(const Hotswap& h);

}  // namespace quillon::didivovuv_hotswaps
