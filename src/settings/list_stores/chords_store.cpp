#include "settings/list_stores/chords_store.h"

#include <algorithm>

#include "settings/list_stores/root_form.h"

namespace quillon::settings {

namespace {
constexpr auto kFields =
    list_store_detail::root_fields<Chord, core::json_kinds::Via<&chords_from_json, &write_chords>>("chords");
constexpr core::JsonRecordShape<ChordsData> kShape{"struct ChordsData", kFields};
ListStore<Chord>& store() { return ListStore<Chord>::instance(); }
}  // namespace

core::Result<ChordsData> ListStoreTraits<Chord>::parse(std::string_view text) {
  return list_store_detail::parse_root(text, kShape);
}

std::string ListStoreTraits<Chord>::serialize(const ChordsData& root) {
  return list_store_detail::serialize_root(root, kShape);
}

std::filesystem::path chords_path() { return store().path(); }
core::Result<ChordsData> chords_load() { return store().load(); }
ListStoreGuard<Chord> chords_store_lock() { return store().lock(); }
core::Status chords_save(ListStoreGuard<Chord> guard) { return store().save(std::move(guard)); }
std::shared_ptr<const ChordsData> chords_published() { return store().published(); }
std::vector<Chord> chords_snapshot() { return store().snapshot(); }
void chords_store_reset() { store().reset(); }
void chords_store_reset_for_testing() { store().reset(); }

}  // namespace quillon::settings

#include "sync/utc_stamp.h"

namespace quillon::settings {

core::Status chords_upsert(Chord chord) {
  if (chord.updatedAt.empty()) chord.updatedAt = sync::utc_stamp_now();
  if (chord.createdAt.empty()) chord.createdAt = chord.updatedAt;
  auto guard = chords_store_lock();
  auto& items = guard->items;
  auto it = std::find_if(items.begin(), items.end(), [&](const Chord& c) { return c.id == chord.id; });
  if (it != items.end())
    *it = std::move(chord);
  else
    items.push_back(std::move(chord));
  return chords_save(std::move(guard));
}

}  // namespace quillon::settings
