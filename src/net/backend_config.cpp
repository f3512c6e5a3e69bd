#include "net/backend_config.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/data_folder.h"
#include "core/env.h"
#include "app/unreadable_file.h"
#include "app/logger.h"
#include "core/clock.h"

namespace quillon::net {

namespace fs = std::filesystem;

namespace {

std::mutex g_mu;
std::shared_ptr<const BackendConfig> g_config;

BackendConfig builtin() { return BackendConfig{kBuiltinBackendUrl, kBuiltinAnonKey, false}; }

std::string host_of(std::string_view url, std::string_view scheme) {
  std::string_view rest = url.substr(scheme.size());
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return "";  // no credentials in the origin
  if (authority.starts_with('[')) return std::string(authority.substr(0, authority.find(']') + 1));
  return std::string(authority.substr(0, authority.find(':')));
}

BackendConfig load() {
  fs::path path = app::app_data_dir() / "backend.json";
  auto text = core::env().read_file_if_exists(path);
  if (text && !*text) return builtin();
  auto parsed = text ? backend_config_parse(**text) : core::Result<BackendConfig>(core::err(text.error()));
  if (parsed) return *parsed;
  app::set_aside_unreadable_file(path, "backend", parsed.error() + "; using the built-in backend");
  return builtin();
}

}  // namespace

bool backend_url_allowed(std::string_view url) {
  if (url.starts_with("https://")) return !host_of(url, "https://").empty();
  if (url.starts_with("http://")) {
    std::string host = host_of(url, "http://");
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
  }
  return false;
}

core::Result<BackendConfig> backend_config_parse(std::string_view text) {
  auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return core::err("not a JSON object");
  auto url = j.find("url");
  auto key = j.find("anonKey");
  if (url == j.end() || !url->is_string()) return core::err("`url` must be a string");
  if (key == j.end() || !key->is_string() || key->get<std::string>().empty())
    return core::err("`anonKey` must be a non-empty string");
  BackendConfig c{url->get<std::string>(), key->get<std::string>(), true};
  while (c.url.ends_with('/')) c.url.pop_back();
  if (!backend_url_allowed(c.url))
    return core::err("`url` must be https, or http for a loopback host");
  return c;
}

const BackendConfig& backend_config() {
  std::lock_guard g(g_mu);
  if (!g_config) g_config = std::make_shared<const BackendConfig>(load());
  // Never replaced while the process runs (tests reset it only between uses).
  return *g_config;
}

std::string backend_function_url(std::string_view function) {
  return backend_config().url + "/functions/v1/" + std::string(function);
}

void backend_config_reset_for_testing() {
  std::lock_guard g(g_mu);
  // Kept alive: a reference handed out earlier stays valid.
  static std::vector<std::shared_ptr<const BackendConfig>> retired;
  if (g_config) retired.push_back(std::move(g_config));
}

}  // namespace quillon::net
