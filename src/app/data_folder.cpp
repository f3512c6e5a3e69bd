#include "app/data_folder.h"

#include "core/env.h"

namespace quillon::app {

namespace fs = std::filesystem;

std::optional<fs::path> data_root_dir() { return core::env().data_root().dir(); }

fs::path app_data_dir() {
  if (auto root = data_root_dir()) return *root / "quillex";
  return fs::path(".") / "quillex";
}

fs::path logs_dir() {
  if (auto root = data_root_dir()) return *root / "quillex" / "logs";
  return fs::path("c:\\tmp");
}

core::Result<bool> ensure_app_data_dir() {
  fs::path dir = app_data_dir();
  core::Env& e = core::env();
  // The parents are ordinary folders (~/.local/share).
  if (dir.has_parent_path()) (void)e.create_dirs(dir.parent_path(), 0755);
  auto made = e.create_dir(dir, core::kPrivateDirMode);
  if (!made) return std::move(made).take_error();
  if (*made) return false;
  auto info = e.stat(dir);
  if (!info) return std::move(info).take_error();
  if ((info->mode & 077) == 0) return false;
  if (auto s = e.set_permissions(dir, info->mode & 0700); !s) return std::move(s).take_error();
  return true;
}

core::Status ensure_private_dir(const fs::path& dir) {
  core::Env& e = core::env();
  if (e.is_dir(dir)) return {};
  return e.create_dirs(dir, core::kPrivateDirMode);
}

}  // namespace quillon::app
