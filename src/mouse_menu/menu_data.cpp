#include "mouse_menu/menu_data.h"

#include "core/json_kinds.h"
#include "core/json_record.h"
#include "core/json_writer.h"
#include "core/strict_json.h"

namespace quillon::mouse_menu {

using core::JsonForm;
using core::json_field;
using enum core::JsonPresence;
using enum core::JsonWhenEmpty;
namespace jk = core::json_kinds;

namespace {

constexpr core::JsonField<MouseMenuItem> kItemFields[] = {
    json_field<&MouseMenuItem::id>("id", Required),
    json_field<&MouseMenuItem::snippetId>("snippetId", Required),
    json_field<&MouseMenuItem::label>("label"),
    json_field<&MouseMenuItem::createdAt>("createdAt"),
    json_field<&MouseMenuItem::updatedAt>("updatedAt"),
};
constexpr core::JsonRecordShape<MouseMenuItem> kItem{"struct MouseMenuItem", kItemFields};
using ItemList = jk::List<jk::Record<kItem>>;

constexpr core::JsonField<MouseMenuData> kDataFields[] = {
    json_field<&MouseMenuData::items, ItemList>("items", Required),
    json_field<&MouseMenuData::ownerId>("ownerId", Optional, Omitted),
};
constexpr core::JsonRecordShape<MouseMenuData> kData{"struct MouseMenuData", kDataFields};

}  // namespace

core::Result<MouseMenuData> menu_data_from_text(std::string_view text) {
  auto tree = core::parse_json(text, JsonForm::Text);
  if (!tree) return core::err(core::json_error_text(tree.error(), text));
  auto d = core::json_read_new(*tree, JsonForm::Text, kData);
  if (!d) return core::err(core::json_error_text(d.error(), text));
  return std::move(d).value();
}

std::string menu_data_serialize(const MouseMenuData& d) {
  std::string text;
  core::JsonWriter out(text, true);
  core::json_write_record(out, kData, d);
  return text;
}

core::JsonResult<std::vector<MouseMenuItem>> menu_items_from_json(const core::JsonValue& v) {
  return core::json_read_as<ItemList>(v, JsonForm::Value);
}

nlohmann::ordered_json menu_item_to_value(const MouseMenuItem& item) {
  return core::json_record_ordered_value(kItem, item);
}

nlohmann::ordered_json menu_data_to_value(const MouseMenuData& d) {
  // As the file has it: ownerId is left out when there is none.
  nlohmann::ordered_json out;
  out["items"] = nlohmann::ordered_json::array();
  for (const auto& i : d.items) out["items"].push_back(menu_item_to_value(i));
  if (d.ownerId) out["ownerId"] = *d.ownerId;
  return out;
}

}  // namespace quillon::mouse_menu
