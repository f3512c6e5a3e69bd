// The two exchanges with the AI clean-up service's backend function
// ("prettify", <backend>/functions/v1/prettify): the catalog, which tells the
// front end the service's input limits, and the warm-up, an OPTIONS request
// sent ahead of a run whose answer names the worker that answered. Both use
// the net layer's client shared per proxy URL (rebuilt when the proxy
// changes). Log lines under the target "prettify"; the catalog's begin with
// "catalog". Any thread; the catalog blocks for its request (20 s at most),
// the warm-up runs on a thread of the module's group.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "core/thread_group.h"
#include "net/http_client.h"

namespace quillon::prettify {

inline constexpr auto kCatalogTimeout = std::chrono::seconds(20);
inline constexpr auto kWarmupTimeout = std::chrono::seconds(10);
inline constexpr size_t kBodyLogChars = 800;

struct Limits {
  int64_t maxTextChars = 0, maxDim = 0, maxPixels = 0;
};

// What one catalog request needs.
struct CatalogRequest {
  bool verified = false;
  std::optional<std::string> token, user_id;
  std::string url, anon_key;
  // The client, or the text of why there is none.
  std::function<core::Result<std::shared_ptr<net::HttpClient>>()> client;
};
// {"limits": {maxTextChars, maxDim, maxPixels}} or {"limits": null}.
core::Result<nlohmann::ordered_json> prettify_catalog_with(const CatalogRequest& req);
// The command: the signed-in account, backend.json's function URL and key.
core::Result<nlohmann::ordered_json> prettify_catalog();

void prettify_warmup_with(const std::string& url, const std::string& anon_key,
                          const core::Result<std::shared_ptr<net::HttpClient>>& client);
void prettify_warmup();
// Starts prettify_warmup on a thread of the group and returns at once.
void prettify_warmup_spawn();
core::ThreadGroup& prettify_warmup_threads();

}  // namespace quillon::prettify
