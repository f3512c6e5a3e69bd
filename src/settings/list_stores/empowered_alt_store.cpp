#include "settings/list_stores/empowered_alt_store.h"

#include "settings/list_stores/root_form.h"

namespace quillon::settings {

namespace {
constexpr std::string_view kFields[2] = {"profiles", "ownerId"};
ListStore<EmpoweredAltProfile>& store() { return ListStore<EmpoweredAltProfile>::instance(); }
}  // namespace

core::Result<EmpoweredAltData> ListStoreTraits<EmpoweredAltProfile>::parse(std::string_view text) {
  return list_store_detail::parse_root<EmpoweredAltProfile>(text, "struct EmpoweredAltData", kFields, empowered_alt_profiles_from_json);
}

std::string ListStoreTraits<EmpoweredAltProfile>::serialize(const EmpoweredAltData& root) {
  return list_store_detail::serialize_root<EmpoweredAltProfile>(root, kFields[0], write_empowered_alt_profiles);
}

std::filesystem::path empowered_alt_profiles_path() { return store().path(); }
core::Result<EmpoweredAltData> empowered_alt_profiles_load() { return store().load(); }
ListStoreGuard<EmpoweredAltProfile> empowered_alt_store_lock() { return store().lock(); }
core::Status empowered_alt_profiles_save(ListStoreGuard<EmpoweredAltProfile> guard) { return store().save(std::move(guard)); }
std::shared_ptr<const EmpoweredAltData> empowered_alt_published() { return store().published(); }
std::vector<EmpoweredAltProfile> empowered_alt_profiles_snapshot() { return store().snapshot(); }
void empowered_alt_store_reset() { store().reset(); }
void empowered_alt_store_reset_for_testing() { store().reset(); }

}  // namespace quillon::settings
