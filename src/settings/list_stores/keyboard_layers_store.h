// The keyboard_layers.json store: the user's layers as their own synced file
// ({"layers": [...], "ownerId": ...}), with the store's lock and save
// (list_store.h tells the pattern). Any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "core/result.h"
#include "settings/key_layers.h"
#include "settings/list_stores/list_store.h"
#include "sync/sync_file_type.h"

namespace quillon::settings {

using KeyboardLayersData = ListRoot<KeyboardLayer>;

template <>
struct ListStoreTraits<KeyboardLayer> {
  static constexpr std::string_view kFileName = "keyboard_layers.json";
  static constexpr sync::SyncFileType kSyncKind = sync::SyncFileType::KeyboardLayers;
  static core::Result<KeyboardLayersData> parse(std::string_view text);
  static std::string serialize(const KeyboardLayersData& root);
};

std::filesystem::path keyboard_layers_path();
core::Result<KeyboardLayersData> keyboard_layers_load();
// The store's lock (first use loads the file).
ListStoreGuard<KeyboardLayer> keyboard_layers_store_lock();
// Publishes the guard's root and writes it; releases the lock.
core::Status keyboard_layers_save(ListStoreGuard<KeyboardLayer> guard);
// The running features' read-only copy.
std::shared_ptr<const KeyboardLayersData> keyboard_layers_published();
// A copy of the stored list, taken under the store's lock.
std::vector<KeyboardLayer> keyboard_layers_snapshot();
// Forgets the store's value; the next use loads the file (sign-out, user
// switch, tests).
void keyboard_layers_store_reset();
void keyboard_layers_store_reset_for_testing();

}  // namespace quillon::settings
