#include "net/proxy_config.h"

#include <cctype>
#include <chrono>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <string_view>

#include "core/env.h"
#include "app/data_folder.h"
#include "app/unreadable_file.h"
#include "app/logger.h"
#include "core/clock.h"
#include "core/json_record.h"
#include "net/http_client_proxy.h"
#include "net/http_types.h"
#include "net/proxy_secret.h"

namespace quillon::net {

namespace fs = std::filesystem;

namespace {

std::shared_mutex g_mu;
std::optional<ProxyConfig> g_current;

fs::path proxy_json_path() {
  (void)app::ensure_app_data_dir();
  return app::app_data_dir() / "proxy.json";
}

// The user-info part of a proxy URL: "scheme://user[:password]@host...".
struct UserInfo {
  size_t begin = 0, end = 0;  // the text between "://" and "@"
  std::string user;           // as written
  std::optional<std::string> password;  // percent-decoded
};

std::optional<UserInfo> user_info(std::string_view url) {
  size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  size_t begin = sep + 3;
  size_t end = url.find_first_of("/?#", begin);
  std::string_view authority = url.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
  size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  UserInfo u;
  u.begin = begin;
  u.end = begin + at;
  std::string_view info = authority.substr(0, at);
  size_t colon = info.find(':');
  u.user = std::string(info.substr(0, colon));
  if (colon != std::string_view::npos) u.password = percent_decode(info.substr(colon + 1), false);
  return u;
}

// The URL with its user-info replaced by "user[:password_text]".
std::string with_user_info(std::string_view url, const UserInfo& u, const std::optional<std::string>& password_text) {
  std::string info = u.user;
  if (password_text) info += ":" + *password_text;
  // Nothing left of the user-info: the "@" goes too.
  size_t rest = info.empty() ? u.end + 1 : u.end;
  return std::string(url.substr(0, u.begin)) + info + std::string(url.substr(rest));
}

std::string percent_encode_user_info(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') out += static_cast<char>(c);
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

// A password written inside the URL moves to the password field, and the URL
// keeps only the user: the file and the replies never carry it. A URL whose
// password is the mask keeps `stored`.
core::Status take_password_from_url(ProxyConfig& c, const std::optional<std::string>& stored) {
  auto u = user_info(c.url);
  if (!u || !u->password) return core::ok_status();
  std::optional<std::string> password = *u->password == kProxyPasswordMask ? stored : u->password;
  bool field_given = c.password && *c.password != kProxyPasswordMask;
  if (field_given && password && *c.password != *password)
    return core::err("The proxy URL and the password field hold different passwords");
  c.password = password;
  c.url = with_user_info(c.url, *u, std::nullopt);
  return core::ok_status();
}

// A proxy.json that exists but cannot be read is moved aside (and logged),
// so the setting it held is not lost to the next save; the proxy is off.
void move_aside(const fs::path& path, const std::string& why) {
  app::set_aside_unreadable_file(path, "net/proxy", why + "; proxy off");
}

ProxyConfig load_from_disk() {
  ProxyConfig c;
  fs::path path = proxy_json_path();
  auto text = core::env().read_file_if_exists(path);
  if (!text) {
    move_aside(path, text.error());
  } else if (*text) {
    if (auto parsed = proxy_config_parse_file(**text)) c = *parsed;
    else move_aside(path, "not an object of the proxy setting's fields");
  }
  if (auto stored = proxy_secret_read(); stored.ok() && stored.value()) c.password = *stored.value();
  // An older proxy.json may still hold the password inside the URL: it is
  // the one the proxy was given, so it wins; the next save stores it.
  if (auto u = user_info(c.url); u && u->password) {
    c.password = u->password;
    c.url = with_user_info(c.url, *u, std::nullopt);
  }
  return c;
}

// The loaded setting, created on first use. Returns with the shared lock free.
ProxyConfig current_copy() {
  {
    std::shared_lock r(g_mu);
    if (g_current) return *g_current;
  }
  ProxyConfig loaded = load_from_disk();
  std::unique_lock w(g_mu);
  if (!g_current) g_current = std::move(loaded);
  return *g_current;
}

}  // namespace

ProxyConfig proxy_config_get() { return current_copy(); }

std::optional<std::string> proxy_url_if_enabled() {
  ProxyConfig c = current_copy();
  if (!c.enabled || c.url.empty()) return std::nullopt;
  // The stored password goes back into the URL the clients are given.
  if (auto u = user_info(c.url); u && !u->password && !u->user.empty() && c.password)
    return with_user_info(c.url, *u, percent_encode_user_info(*c.password));
  return c.url;
}

std::string proxy_config_file_text(const ProxyConfig& c) {
  nlohmann::ordered_json j;
  j["enabled"] = c.enabled;
  j["url"] = c.url;
  if (c.username) j["username"] = *c.username;
  return j.dump(2);
}

std::optional<ProxyConfig> proxy_config_parse_file(std::string_view text) {
  auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  ProxyConfig c;
  auto opt_text = [&](const char* key, std::optional<std::string>& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  if (auto it = j.find("enabled"); it != j.end()) {
    if (!it->is_boolean()) return std::nullopt;
    c.enabled = it->get<bool>();
  }
  if (auto it = j.find("url"); it != j.end()) {
    if (!it->is_string()) return std::nullopt;
    c.url = it->get<std::string>();
  }
  if (!opt_text("username", c.username) || !opt_text("password", c.password)) return std::nullopt;
  return c;
}

namespace {
constexpr core::JsonField<ProxyConfig> kProxyConfigFields[] = {
    core::json_field<&ProxyConfig::enabled>("enabled"),
    core::json_field<&ProxyConfig::url>("url"),
    core::json_field<&ProxyConfig::username>("username"),
    core::json_field<&ProxyConfig::password>("password"),
};
constexpr core::JsonRecordShape<ProxyConfig> kProxyConfig{"struct ProxyConfig", kProxyConfigFields};
}  // namespace

core::JsonResult<ProxyConfig> proxy_config_from_json(const core::JsonValue& v, core::JsonForm form) {
  return core::json_read_new(v, form, kProxyConfig);
}

nlohmann::ordered_json get_proxy_config() {
  ProxyConfig c = current_copy();
  nlohmann::ordered_json j;
  j["enabled"] = c.enabled;
  // A URL with a user shows the mask where its password goes; sent back
  // unchanged, it keeps the stored password.
  auto u = user_info(c.url);
  j["url"] = u && !u->user.empty() && c.password ? with_user_info(c.url, *u, kProxyPasswordMask) : c.url;
  if (c.username) j["username"] = *c.username;
  if (c.password) j["password"] = kProxyPasswordMask;
  j["passwordStored"] = c.password.has_value();
  return j;
}

core::Status set_proxy_config(ProxyConfig config) {
  ProxyConfig before = current_copy();
  if (auto st = take_password_from_url(config, before.password); !st) return st;
  // The front end only ever holds the mask; sending it back keeps the password.
  if (config.password && *config.password == kProxyPasswordMask) config.password = before.password;
  fs::path path = proxy_json_path();
  if (config.password != before.password) {
    if (auto st = proxy_secret_store(config.password); !st) return st;
  } else if (config.password) {
    // A password still read from an older proxy.json moves to the store now.
    auto stored = proxy_secret_read();
    if (!stored.ok() || !stored.value() || *stored.value() != *config.password) {
      if (auto st = proxy_secret_store(config.password); !st) return st;
    }
  }
  if (auto st = core::env().write_file_atomic(path, proxy_config_file_text(config)); !st) return st;
  {
    std::unique_lock w(g_mu);
    g_current = std::move(config);
  }
  return core::ok_status();
}

void proxy_config_reset_for_testing() {
  {
    std::unique_lock w(g_mu);
    g_current.reset();
  }
  http_client_cache_reset_for_testing();
}

}  // namespace quillon::net
