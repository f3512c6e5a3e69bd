#include "net/proxy_secret.h"

#include <cerrno>
#include <fstream>
#include <sstream>

#include "app/atomic_write.h"
#include "app/data_folder.h"

namespace quillon::net {

namespace fs = std::filesystem;

fs::path proxy_secret_path() { return app::app_data_dir() / kProxySecretName; }

core::Result<std::optional<std::string>> proxy_secret_read() {
  fs::path p = proxy_secret_path();
  std::error_code ec;
  if (!fs::exists(p, ec)) return std::optional<std::string>{};
  std::ifstream in(p, std::ios::binary);
  if (!in) return core::err("Read proxy secret: " + std::error_code(errno, std::generic_category()).message());
  std::ostringstream ss;
  ss << in.rdbuf();
  return std::optional<std::string>(std::move(ss).str());
}

core::Status proxy_secret_store(const std::optional<std::string>& password) {
  fs::path p = proxy_secret_path();
  if (!password) {
    std::error_code ec;
    fs::remove(p, ec);
    if (ec) return core::err("Remove proxy secret: " + ec.message());
    return core::ok_status();
  }
  if (auto made = app::ensure_app_data_dir(); !made) return core::err(made.error());
  return app::atomic_write(p, *password);
}

}  // namespace quillon::net
