#include "settings/store/settings_paths.h"

#include "app/data_folder.h"

namespace quillon::settings {

namespace {
std::filesystem::path in_data_dir(const char* name) {
  (void)app::ensure_app_data_dir();
  return app::app_data_dir() / name;
}
}  // namespace

std::filesystem::path settings_json_path() { return in_data_dir("settings.json"); }
std::filesystem::path os_settings_json_path() { return in_data_dir("os_settings.json"); }
std::filesystem::path snippets_json_path() { return in_data_dir("snippets.json"); }

}  // namespace quillon::settings
