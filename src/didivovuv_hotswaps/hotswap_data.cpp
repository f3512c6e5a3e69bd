#include "didivovuv_hotswaps/hotswap_data.h"

#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/strict_json.h"

namespace quillon::didivovuv_hotswaps {

using core::JsonForm;
using core::JsonResult;
using core::JsonValue;
using core::json_field;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;
using enum core::JsonArrayLength;
namespace jk = core::json_kinds;

namespace {

constexpr jk::VariantName<HotswapMatchMode> kModes[] = {
    {"exact", HotswapMatchMode::Exact},
    {"included", HotswapMatchMode::Included},
    {"and", HotswapMatchMode::And},
};
constexpr jk::VariantName<HotswapScope> kScopes[] = {
    {"trigger", HotswapScope::Trigger},
    {"line", HotswapScope::Line},
};
using ModeKind = jk::Variant<kModes>;
using ScopeKind = jk::Variant<kScopes>;

constexpr core::JsonField<HotswapSwap> kSwapFields[] = {
    json_field<&HotswapSwap::replacement>("replacement", Required),
    json_field<&HotswapSwap::scope, ScopeKind>("scope"),
};
constexpr core::JsonRecordShape<HotswapSwap> kSwap{"struct HotswapSwap", kSwapFields};
using SwapList = jk::List<jk::Record<kSwap>>;

constexpr core::JsonField<Hotswap> kHotswapFields[] = {
    json_field<&Hotswap::id>("id", Required),
    json_field<&Hotswap::trigger>("trigger"),
    json_field<&Hotswap::matchMode, ModeKind>("matchMode"),
    json_field<&Hotswap::pattern>("pattern"),
    json_field<&Hotswap::swaps, SwapList>("swaps"),
    json_field<&Hotswap::enabled>("enabled"),
    json_field<&Hotswap::createdAt>("createdAt"),
    json_field<&Hotswap::updatedAt>("updatedAt"),
};
constexpr core::JsonRecordShape<Hotswap> kHotswap{"struct Hotswap", kHotswapFields};

constexpr core::JsonField<HotswapData> kDataFields[] = {
    json_field<&HotswapData::hotswaps, jk::List<jk::Record<kHotswap>>>("hotswaps"),
    json_field<&HotswapData::ownerId>("ownerId", Optional, Omitted),
};
constexpr core::JsonRecordShape<HotswapData> kData{"struct HotswapData", kDataFields};

constexpr core::JsonField<HotswapInput> kInputFields[] = {
    json_field<&HotswapInput::trigger>("trigger"),
    json_field<&HotswapInput::matchMode, ModeKind>("matchMode"),
    json_field<&HotswapInput::pattern>("pattern"),
    json_field<&HotswapInput::swaps, SwapList>("swaps"),
    json_field<&HotswapInput::enabled>("enabled"),
};
constexpr core::JsonRecordShape<HotswapInput> kInput{"struct HotswapInput", kInputFields};

constexpr core::JsonField<HotswapUpdate> kUpdateFields[] = {
    json_field<&HotswapUpdate::trigger>("trigger"),
    json_field<&HotswapUpdate::matchMode, jk::Opt<ModeKind>>("matchMode"),
    json_field<&HotswapUpdate::pattern>("pattern"),
    json_field<&HotswapUpdate::swaps, jk::Opt<SwapList>>("swaps"),
    json_field<&HotswapUpdate::enabled>("enabled"),
};
constexpr core::JsonRecordShape<HotswapUpdate> kUpdate{"struct HotswapUpdate", kUpdateFields};

}  // namespace

std::string_view match_mode_name(HotswapMatchMode m) {
  for (const auto& n : kModes)
    if (n.value == m) return n.name;
  return "exact";
}

core::Result<HotswapData> hotswap_data_from_text(std::string_view text) {
  return core::json_read_text(text, kData);
}

std::string hotswap_data_serialize(const HotswapData& d) {
  return core::json_pretty_text(kData, d);
}

JsonResult<HotswapInput> hotswap_input_from_json(const JsonValue& v) {
  return core::json_read_new(v, JsonForm::Value, kInput);
}

JsonResult<HotswapUpdate> hotswap_update_from_json(const JsonValue& v) {
  return core::json_read_new(v, JsonForm::Value, kUpdate);
}

JsonResult<HotswapSwap> hotswap_swap_from_json_value(const JsonValue& v) {
  return core::json_read_new(v, JsonForm::Value, kSwap);
}

nlohmann::ordered_json hotswap_to_value(const Hotswap& h) { return core::json_record_ordered_value(kHotswap, h); }

}  // namespace quillon::didivovuv_hotswaps
