#include "settings/list_stores/list_store.h"

#include "app/atomic_write.h"
#include "app/current_user.h"
#include "app/data_folder.h"
#include "app/unreadable_file.h"
#include "settings/store/read_file.h"
#include "sync/sync_record_change.h"

namespace quillon::settings::list_store_detail {

std::filesystem::path path_of(std::string_view file_name) {
  (void)app::ensure_app_data_dir();
  return app::app_data_dir() / std::string(file_name);
}

core::Result<std::string> read_text(const std::filesystem::path& p, bool& absent) {
  std::error_code ec;
  absent = !std::filesystem::exists(p, ec);
  if (absent) return std::string();
  return detail::read_whole_file(p);
}

void set_aside(const std::filesystem::path& p, const std::string& reason) {
  app::set_aside_unreadable_file(p, "settings", reason);
}

core::Status write_text(const std::filesystem::path& p, std::string_view text, sync::SyncFileType kind) {
  if (auto w = app::atomic_write(p, text); !w) return w;
  sync::sync_record_change(kind);
  return {};
}

std::optional<std::string> signed_in_user() { return app::current_user_id(); }

}  // namespace quillon::settings::list_store_detail
