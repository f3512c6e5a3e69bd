#include "app/json_file_store.h"

#include "app/current_user.h"
#include "app/data_folder.h"
#include "app/unreadable_file.h"
#include "core/env.h"

namespace quillon::app::json_store_detail {

std::filesystem::path path_of(std::string_view file_name) { return app_data_dir() / std::string(file_name); }

core::Result<std::optional<std::string>> read_text(const std::filesystem::path& p) {
  return core::env().read_file_if_exists(p);
}

bool set_aside(const std::filesystem::path& p, std::string_view target, const std::string& reason) {
  return !set_aside_unreadable_file(p, target, reason).empty();
}

core::Status write_text(const std::filesystem::path& p, std::string_view text) {
  (void)ensure_app_data_dir();
  return core::env().write_file_atomic(p, text);
}

std::optional<std::string> signed_in_user() { return current_user_id(); }

}  // namespace quillon::app::json_store_detail
