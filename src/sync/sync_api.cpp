#include "sync/sync_api.h"

#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "app/logger.h"
#include "net/backend_config.h"
#include "net/http_types.h"
#include "net/proxy_config.h"
#include "sync/conditional_write.h"
#include "sync/local_copy.h"

namespace quillon::sync {

namespace {

struct ClientCache {
  std::mutex mu;
  std::optional<std::string> proxy;
  std::shared_ptr<net::HttpClient> client;
};
ClientCache& client_cache() {
  static ClientCache c;
  return c;
}

bool is_2xx(int status) { return status >= 200 && status <= 299; }

net::ClientRequest request_for(const SyncApi& api, std::string method, std::string url) {
  const auto& cfg = net::backend_config();
  net::ClientRequest r;
  r.method = std::move(method);
  r.url = std::move(url);
  r.headers = {{"apikey", cfg.anon_key},
               {"Authorization", "Bearer " + cfg.anon_key},
               {"x-session-token", api.session_token},
               {"x-user-id", api.user_id}};
  return r;
}

std::string status_failure(std::string_view op, const net::ClientResponse& r) {
  return std::string(op) + " failed (" + net::http_status_text(r.status) + "): " + r.body;
}

core::Result<StorageObject> read_object(const nlohmann::json& j) {
  if (!j.is_object()) return core::err("invalid type: expected struct StorageObject");
  StorageObject o;
  auto name = j.find("name");
  if (name == j.end()) return core::err("missing field `name`");
  if (!name->is_string()) return core::err("invalid type: field `name`, expected a string");
  o.name = name->get<std::string>();
  for (auto [key, out] : {std::pair{"id", &o.id}, std::pair{"created_at", &o.created_at}}) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) continue;
    if (!it->is_string()) return core::err(std::string("invalid type: field `") + key + "`, expected a string");
    *out = it->get<std::string>();
  }
  if (auto it = j.find("metadata"); it != j.end()) o.metadata = *it;
  return o;
}

}  // namespace

core::Result<SyncApi> sync_http_client(std::string user_id, std::string session_token) {
  const auto proxy = net::proxy_url_if_enabled();
  auto& cache = client_cache();
  std::lock_guard g(cache.mu);
  if (cache.client && cache.proxy == proxy) return SyncApi{std::move(user_id), std::move(session_token), cache.client, {}};
  net::HttpClientOptions options;
  options.timeout = std::chrono::seconds(kSyncRequestTimeoutSecs);
  if (proxy) {
    // The credentials of a proxy URL never reach the log.
    app::session_log_line(app::LogLevel::Info, "sync/api", "Using proxy: " + net::url_without_credentials(*proxy));
    if (auto st = net::proxy_url_check(*proxy); !st) return core::err("Invalid proxy URL: " + st.error());
    options.proxy = proxy;
  }
  auto client = net::HttpClient::build(std::move(options));
  if (!client) return core::err("Failed to create HTTP client: " + client.error());
  cache.proxy = proxy;
  cache.client = std::move(client).value();
  return SyncApi{std::move(user_id), std::move(session_token), cache.client, {}};
}

std::string sync_storage_request(std::string_view action, std::string_view path) {
  app::session_log_line(app::LogLevel::Debug, "sync/api", "call " + std::string(action) + " " + std::string(path));
  return net::backend_function_url("sync-storage") + "?action=" + std::string(action) +
         "&path=" + net::percent_encode(path);
}

core::Status sync_storage_upload(const SyncApi& api, std::string_view path, std::string_view data,
                                 std::string_view content_type) {
  auto req = request_for(api, "POST", sync_storage_request("upload", path));
  req.headers.emplace_back("Content-Type", std::string(content_type));
  req.body = std::string(data);
  auto r = api.client->send(req);
  if (!r) return core::err("Upload request failed: " + r.error());
  if (!is_2xx(r->status)) return core::err(status_failure("Upload", *r));
  return {};
}

core::Result<net::ClientResponse> sync_storage_upload_response(const SyncApi& api, std::string_view path,
                                                               std::string_view data, std::string_view content_type,
                                                               const net::HeaderList& extra_headers) {
  auto req = request_for(api, "POST", sync_storage_request("upload", path));
  req.headers.emplace_back("Content-Type", std::string(content_type));
  for (const auto& h : extra_headers) req.headers.push_back(h);
  req.body = std::string(data);
  auto r = api.client->send(req);
  if (!r) return core::err("Upload request failed: " + r.error());
  return std::move(*r);
}

core::Result<ConditionalUpload> sync_storage_upload_if(const SyncApi& api, std::string_view path,
                                                       std::string_view data, std::string_view content_type,
                                                       const std::optional<std::string>& expected_sha) {
  auto r = sync_storage_upload_response(api, path, data, content_type,
                                        {{"x-expected-sha", expected_sha.value_or(kExpectNoCloudFile)}});
  if (!r) return std::move(r).take_error();
  if (r->status == 412 || r->status == 409) return ConditionalUpload{true, {}};
  if (!is_2xx(r->status)) return core::err(status_failure("Upload", *r));
  return ConditionalUpload{false, sha256_hex(data)};
}

DownloadResult sync_storage_download(const SyncApi& api, std::string_view path) {
  auto r = api.client->send(request_for(api, "GET", sync_storage_request("download", path)));
  if (!r) return {std::nullopt, "Download request failed: " + r.error(), false};
  if (is_2xx(r->status)) return {std::move(r->body), {}, false};
  if (r->status == 404) return {std::nullopt, "File not found", true};
  return {std::nullopt, status_failure("Download", *r), false};
}

core::Result<net::ClientResponse> sync_storage_download_response(const SyncApi& api, std::string_view path,
                                                                 std::chrono::milliseconds timeout) {
  auto req = request_for(api, "GET", sync_storage_request("download", path));
  req.timeout = timeout;
  return api.client->send(req);
}

bool is_not_found_error(const DownloadResult& result) { return !result && result.not_found; }

core::Result<std::optional<std::string>> sync_storage_read_current(const SyncApi& api, std::string_view path) {
  auto got = sync_storage_download(api, path);
  if (got) return std::optional<std::string>(std::move(*got.bytes));
  if (is_not_found_error(got)) return std::optional<std::string>{};
  return core::err(got.error);
}

void conditional_write_log_refused(std::string_view file) {
  app::session_log_line(app::LogLevel::Info, "sync",
                        std::string(file) + " changed in the cloud while this device wrote it; merging with it again");
}

SyncFileOutcome conditional_write_deferred(std::string_view file) {
  app::session_log_line(
      app::LogLevel::Info, "sync",
      fmt::format("{} changed in the cloud at each of {} tries; left to the next pass", file, kConditionalWriteAttempts));
  SyncFileOutcome o;
  o.deferred = true;
  o.refused = true;
  return o;
}

core::Result<std::vector<StorageObject>> sync_storage_list(const SyncApi& api, std::string_view prefix) {
  std::vector<StorageObject> out;
  for (size_t offset = 0;; offset += kStorageListPageSize) {
    const std::string url = sync_storage_request("list", prefix) + "&limit=" + std::to_string(kStorageListPageSize) +
                            "&offset=" + std::to_string(offset);
    auto r = api.client->send(request_for(api, "GET", url));
    if (!r) return core::err("List request failed: " + r.error());
    if (!is_2xx(r->status)) return core::err(status_failure("List", *r));
    auto page = nlohmann::json::parse(r->body, nullptr, /*allow_exceptions=*/false);
    if (page.is_discarded()) return core::err("List parse failed: error decoding response body");
    if (!page.is_array()) return core::err("List parse failed: invalid type: expected a sequence");
    for (const auto& item : page) {
      auto o = read_object(item);
      if (!o) return core::err("List parse failed: " + o.error());
      if (o->id) out.push_back(std::move(o).value());
    }
    if (page.size() < kStorageListPageSize) return out;
  }
}

core::Status sync_storage_delete(const SyncApi& api, std::string_view path) {
  auto r = api.client->send(request_for(api, "DELETE", sync_storage_request("delete", path)));
  if (!r) return core::err("Delete request failed: " + r.error());
  if (!is_2xx(r->status) && r->status != 404) return core::err(status_failure("Delete", *r));
  return {};
}

core::Result<nlohmann::json> backup_api_call(std::string_view method, const SyncApi& api, std::string_view action) {
  app::session_log_line(app::LogLevel::Debug, "sync/api", "call backup:" + std::string(action));
  auto r = api.client->send(request_for(api, std::string(method),
                                        net::backend_function_url("backup-snapshot") + "?action=" + std::string(action)));
  if (!r) return core::err("Backup request failed: " + r.error());
  auto body = nlohmann::json::parse(r->body, nullptr, /*allow_exceptions=*/false);
  if (body.is_discarded()) return core::err("Backup response parse failed: error decoding response body");
  if (is_2xx(r->status)) return body;
  std::string code, message = "unknown error";
  if (body.is_object()) {
    if (auto c = body.find("error_code"); c != body.end() && c->is_string() && !c->get<std::string>().empty())
      code = " " + c->get<std::string>();
    if (auto e = body.find("error"); e != body.end() && e->is_string()) message = e->get<std::string>();
  }
  return core::err("Backup " + std::string(action) + " failed (" + net::http_status_text(r->status) + code +
                   "): " + message);
}

core::Result<nlohmann::json> backup_snapshot_request(const SyncApi& api) { return backup_api_call("POST", api, "snapshot"); }

}  // namespace quillon::sync
