#include "settings/list_stores/keyboard_layers_store.h"

#include "settings/list_stores/root_form.h"

namespace quillon::settings {

namespace {
constexpr auto kFields =
    list_store_detail::root_fields<KeyboardLayer, core::json_kinds::Via<&keyboard_layers_from_json, &write_keyboard_layers>>("layers");
constexpr core::JsonRecordShape<KeyboardLayersData> kShape{"struct KeyboardLayersData", kFields};
ListStore<KeyboardLayer>& store() { return ListStore<KeyboardLayer>::instance(); }
}  // namespace

core::Result<KeyboardLayersData> ListStoreTraits<KeyboardLayer>::parse(std::string_view text) {
  return list_store_detail::parse_root(text, kShape);
}

std::string ListStoreTraits<KeyboardLayer>::serialize(const KeyboardLayersData& root) {
  return list_store_detail::serialize_root(root, kShape);
}

std::filesystem::path keyboard_layers_path() { return store().path(); }
core::Result<KeyboardLayersData> keyboard_layers_load() { return store().load(); }
ListStoreGuard<KeyboardLayer> keyboard_layers_store_lock() { return store().lock(); }
core::Status keyboard_layers_save(ListStoreGuard<KeyboardLayer> guard) { return store().save(std::move(guard)); }
std::shared_ptr<const KeyboardLayersData> keyboard_layers_published() { return store().published(); }
std::vector<KeyboardLayer> keyboard_layers_snapshot() { return store().snapshot(); }
void keyboard_layers_store_reset() { store().reset(); }
void keyboard_layers_store_reset_for_testing() { store().reset(); }

}  // namespace quillon::settings
