#include "references/storage/storage_files.h"

#include <system_error>

namespace quillon::references {

namespace fs = std::filesystem;

core::Status storage_create_dir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return core::err(ec.message());
  return {};
}

core::Status storage_remove_file(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  if (ec) return core::err(ec.message());
  return {};
}

bool storage_file_exists(const fs::path& file) {
  std::error_code ec;
  return fs::exists(file, ec);
}

}  // namespace quillon::references
