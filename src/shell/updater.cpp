#include "shell/updater.h"

#include "net/backend_config.h"
#include "net/http_client.h"
#include "net/http_client_proxy.h"
#include "net/update_check.h"
#include "shell/minisign.h"

namespace quillon::shell {

namespace {

using nlohmann::json;

std::string string_member(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string without_v(std::string v) {
  if (!v.empty() && (v[0] == 'v' || v[0] == 'V')) v.erase(0, 1);
  return v;
}

}  // namespace

json update_metadata_json(const UpdateMetadata& m) {
  return json{{"rid", m.rid},          {"currentVersion", m.current_version}, {"version", m.version},
              {"date", m.date},        {"body", m.body},                      {"rawJson", m.raw}};
}

Updater::Updater(std::function<UpdaterConfig()> config, UpdateFetch fetch)
    : config_(std::move(config)), fetch_(std::move(fetch)) {}

core::Result<UpdateMetadata> Updater::read_manifest(const std::string& text, const UpdaterConfig& cfg) {
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return core::err("the release JSON is not an object");
  UpdateMetadata m;
  m.raw = doc;
  m.current_version = cfg.current_version;
  m.version = without_v(string_member(doc, "version"));
  if (m.version.empty() || net::version_parts(m.version).empty())
    return core::err("the release JSON has no valid `version`");
  m.date = string_member(doc, "pub_date");
  m.body = string_member(doc, "notes");
  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object())
    return core::err("the release JSON has no `platforms` object");
  auto target = platforms->find(kUpdateTarget);
  if (target == platforms->end() || !target->is_object())
    return core::err(std::string("the platform `") + kUpdateTarget + "` was not found in the release JSON");
  m.download_url = string_member(*target, "url");
  m.signature = string_member(*target, "signature");
  if (m.download_url.empty() || m.signature.empty())
    return core::err(std::string("the platform `") + kUpdateTarget + "` has no `url` or `signature`");
  return m;
}

core::Result<std::optional<UpdateMetadata>> Updater::check() {
  UpdaterConfig cfg = config_();
  std::string last_error = kNoValidManifest;
  for (const auto& endpoint : cfg.endpoints) {
    auto fetched = fetch_(endpoint);
    if (!fetched || fetched->status < 200 || fetched->status > 299) continue;
    auto m = read_manifest(fetched->body, cfg);
    if (!m) {
      last_error = std::string(kNoValidManifest) + ": " + m.error();
      continue;
    }
    if (!net::version_is_newer(m->version, cfg.current_version)) return std::optional<UpdateMetadata>{};
    std::lock_guard g(mu_);
    m->rid = next_rid_++;
    checked_[m->rid] = *m;
    return std::optional<UpdateMetadata>(*m);
  }
  return core::err(last_error);
}

core::Result<size_t> Updater::download(uint64_t rid, const UpdateProgress& progress) {
  UpdateMetadata m;
  {
    std::lock_guard g(mu_);
    auto it = checked_.find(rid);
    if (it == checked_.end()) return core::err("No update with this id; check for updates first");
    m = it->second;
    downloaded_.erase(rid);
  }
  // A signed archive is still fetched only over TLS, or from this machine.
  if (!net::backend_url_allowed(m.download_url))
    return core::err("The update's download address is refused: it must be https");
  UpdaterConfig cfg = config_();
  auto key = minisign_public_key_parse(cfg.public_key);
  if (!key) return core::err("The updater's public key is not valid: " + key.error());
  auto fetched = fetch_(m.download_url);
  if (!fetched) return core::err("Download request failed: " + fetched.error());
  if (fetched->status < 200 || fetched->status > 299)
    return core::err("Download request failed with status: " + std::to_string(fetched->status));
  const std::string& bytes = fetched->body;
  if (progress) {
    progress("Started", json{{"contentLength", bytes.size()}});
    for (size_t at = 0; at < bytes.size(); at += kProgressChunk)
      progress("Progress", json{{"chunkLength", std::min(kProgressChunk, bytes.size() - at)}});
  }
  if (auto ok = minisign_verify(*key, m.signature, bytes); !ok)
    return core::err("The update's signature is not valid: " + ok.error());
  if (progress) progress("Finished", json::object());
  std::lock_guard g(mu_);
  downloaded_[rid] = true;
  return bytes.size();
}

core::Status Updater::install(uint64_t rid) {
  std::lock_guard g(mu_);
  if (!checked_.count(rid)) return core::err("No update with this id; check for updates first");
  if (!downloaded_.count(rid)) return core::err("The update has not been downloaded");
  return core::err(kInstallUnsupported);
}

UpdateFetch update_fetch_direct() {
  return [](const std::string& url) -> core::Result<FetchedBody> {
    net::HttpClientOptions opts;
    opts.timeout = net::kClientTimeout;
    auto client = net::HttpClient::build(std::move(opts));
    if (!client) return core::err(client.error());
    auto res = (*client)->send(net::ClientRequest{"GET", url, {}, {}});
    if (!res) return core::err(res.error());
    return FetchedBody{res->status, std::move(res->body)};
  };
}

}  // namespace quillon::shell
