#include "net/site_config.h"

#include <memory>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/data_folder.h"
#include "app/unreadable_file.h"
#include "core/env.h"
#include "net/backend_config.h"

namespace quillon::net {

namespace {

std::mutex g_mu;
std::shared_ptr<const std::string> g_url;

std::string load() {
  auto path = app::app_data_dir() / "site.json";
  auto text = core::env().read_file_if_exists(path);
  if (text && !*text) return kBuiltinSiteUrl;
  auto parsed = text ? site_config_parse(**text) : core::Result<std::string>(core::err(text.error()));
  if (parsed) return *parsed;
  app::set_aside_unreadable_file(path, "site", parsed.error() + "; using the built-in site");
  return kBuiltinSiteUrl;
}

}  // namespace

core::Result<std::string> site_config_parse(std::string_view text) {
  auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return core::err("not a JSON object");
  auto url = j.find("url");
  if (url == j.end() || !url->is_string()) return core::err("`url` must be a string");
  std::string u = url->get<std::string>();
  while (u.ends_with('/')) u.pop_back();
  if (!backend_url_allowed(u)) return core::err("`url` must be https, or http for a loopback host");
  return u;
}

const std::string& site_url() {
  std::lock_guard g(g_mu);
  if (!g_url) g_url = std::make_shared<const std::string>(load());
  return *g_url;
}

void site_config_reset_for_testing() {
  std::lock_guard g(g_mu);
  // Kept alive: a reference handed out earlier stays valid.
  static std::vector<std::shared_ptr<const std::string>> retired;
  if (g_url) retired.push_back(std::move(g_url));
}

}  // namespace quillon::net
