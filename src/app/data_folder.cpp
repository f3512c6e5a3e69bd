#include "app/data_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quillon::app {

namespace fs = std::filesystem;

std::optional<fs::path> data_root_env_override() {
  const char* v = std::getenv("ZORVA_DATA_ROOT");
  if (!v || !*v) return std::nullopt;
  return fs::path(v);
}

std::optional<fs::path> data_root_dir() {
  if (auto o = data_root_env_override()) return o;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x);
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    if (struct passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) home = pw->pw_dir;
  }
  if (!home || !*home) return std::nullopt;
  return fs::path(home) / ".local" / "share";
}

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
  std::error_code ec;
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) == 0) return false;
  if (errno != EEXIST) return core::err(std::strerror(errno));
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return core::err(std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return core::err(dir.string() + " is not a folder");
  if ((st.st_mode & 077) == 0) return false;
  if (::chmod(dir.c_str(), st.st_mode & 0700) != 0) return core::err(std::strerror(errno));
  return true;
}

core::Status ensure_private_dir(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return {};
  if (errno == ENOENT) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return core::err(ec.message());
    ::chmod(dir.c_str(), 0700);
    return {};
  }
  return core::err(std::strerror(errno));
}

}  // namespace quillon::app
