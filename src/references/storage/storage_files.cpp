#include "references/storage/storage_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

core::Status storage_create_private_file(const fs::path& file) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return {};
    return core::err(std::strerror(errno));
  }
  ::close(fd);
  return {};
}

}  // namespace quillon::references
