#include "net/proxy_secret.h"

#include "core/env.h"
#include "app/data_folder.h"

namespace quillon::net {

namespace fs = std::filesystem;

fs::path proxy_secret_path() { return app::app_data_dir() / kProxySecretName; }

core::Result<std::optional<std::string>> proxy_secret_read() {
  auto text = core::env().read_file_if_exists(proxy_secret_path());
  if (!text) return core::err("Read proxy secret: " + text.error());
  return std::move(*text);
}

core::Status proxy_secret_store(const std::optional<std::string>& password) {
  fs::path p = proxy_secret_path();
  if (!password) {
    if (auto s = core::env().remove_file(p); !s) return core::err("Remove proxy secret: " + s.error());
    return core::ok_status();
  }
  if (auto made = app::ensure_app_data_dir(); !made) return core::err(made.error());
  return core::env().write_file_atomic(p, *password);
}

}  // namespace quillon::net
