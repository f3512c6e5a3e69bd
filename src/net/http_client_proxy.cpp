#include "net/http_client_proxy.h"

#include <mutex>
#include <optional>
#include <string>

#include "core/console.h"
#include "net/proxy_config.h"

namespace quillon::net {

namespace {

struct Cache {
  std::mutex mu;
  bool filled = false;
  std::optional<std::string> proxy;
  std::shared_ptr<HttpClient> client;
};

Cache& cache() {
  static Cache* c = new Cache;
  return *c;
}

}  // namespace

core::Result<std::shared_ptr<HttpClient>> http_client_with_proxy(std::string_view log_prefix) {
  HttpClientOptions opts;
  opts.timeout = kClientTimeout;
  if (auto url = proxy_url_if_enabled()) {
    core::print_err("{} Using proxy: {}", log_prefix, url_without_credentials(*url));
    if (auto ok = proxy_url_check(*url); !ok) return core::err("Invalid proxy URL: " + ok.error());
    opts.proxy = *url;
  }
  auto client = HttpClient::build(std::move(opts));
  if (!client) return core::err("Failed to create HTTP client: " + client.error());
  return client;
}

core::Result<std::shared_ptr<HttpClient>> http_client_cached() {
  std::optional<std::string> url = proxy_url_if_enabled();
  Cache& c = cache();
  std::lock_guard g(c.mu);
  if (c.filled && c.proxy == url) return c.client;
  HttpClientOptions opts;
  if (url) {
    if (auto ok = proxy_url_check(*url); !ok) return core::err("Invalid proxy URL: " + ok.error());
    opts.proxy = *url;
  }
  auto client = HttpClient::build(std::move(opts));
  if (!client) return core::err("HTTP client build failed: " + client.error());
  c.filled = true;
  c.proxy = url;
  c.client = *client;
  return c.client;
}

void http_client_cache_reset_for_testing() {
  Cache& c = cache();
  std::lock_guard g(c.mu);
  c.filled = false;
  c.proxy.reset();
  c.client.reset();
}

}  // namespace quillon::net
