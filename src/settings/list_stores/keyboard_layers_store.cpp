#include "settings/list_stores/keyboard_layers_store.h"

#include "settings/list_stores/root_form.h"

namespace quillon::settings {

namespace {
constexpr std::string_view kFields[2] = {"layers", "ownerId"};
ListStore<KeyboardLayer>& store() { return ListStore<KeyboardLayer>::instance(); }
}  // namespace

core::Result<KeyboardLayersData> ListStoreTraits<KeyboardLayer>::parse(std::string_view text) {
  return list_store_detail::parse_root<KeyboardLayer>(text, "struct KeyboardLayersData", kFields, keyboard_layers_from_json);
}

std::string ListStoreTraits<KeyboardLayer>::serialize(const KeyboardLayersData& root) {
  return list_store_detail::serialize_root<KeyboardLayer>(root, kFields[0], write_keyboard_layers);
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
