#include "settings/store/settings_paths.h"

#include "app/data_folder.h"

namespace quillon::settings {

std::filesystem::path snippets_json_path() {
  (void)app::ensure_app_data_dir();
  return app::app_data_dir() / "snippets.json";
}

}  // namespace quillon::settings
