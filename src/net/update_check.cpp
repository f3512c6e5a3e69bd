#include "net/update_check.h"

#include <charconv>

#include "app/logger.h"
#include "context/generated_context.h"
#include "core/console.h"
#include "core/json_record.h"
#include "core/strict_json.h"
#include "net/backend_config.h"
#include "net/http_client.h"
#include "net/http_client_proxy.h"
#include "net/proxy_config.h"

namespace quillon::net {

namespace {

struct UpdateManifest {
  std::string version;
  const core::JsonValue* platforms = nullptr;  // an object, or none
};

// The manifest's `platforms`: an object ("a map"), kept in place for the
// lookup of this platform's entry.
struct PlatformsMap {
  using type = const core::JsonValue*;
  static core::JsonStatus read(const core::JsonValue*& out, const core::JsonValue& v, core::JsonForm form) {
    if (!v.is_object()) return core::json_invalid_type(v, "a map");
    if (auto in = core::json_enter(v, form); !in) return in;
    out = &v;
    return {};
  }
};

constexpr core::JsonField<UpdateManifest> kManifestFields[] = {
    core::json_field<&UpdateManifest::version>("version", core::JsonPresence::Required),
    core::json_field<&UpdateManifest::platforms, PlatformsMap>("platforms"),
};
constexpr core::JsonRecordShape<UpdateManifest> kManifest{"struct UpdateManifest", kManifestFields};

core::JsonResult<UpdateManifest> read_manifest(const core::JsonValue& v) {
  return core::json_read_new(v, core::JsonForm::Text, kManifest);
}

}  // namespace

std::vector<uint32_t> version_parts(std::string_view version) {
  std::vector<uint32_t> out;
  size_t pos = 0;
  for (;;) {
    size_t dot = version.find('.', pos);
    std::string_view piece = version.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
    uint32_t n = 0;
    auto [p, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
    if (!piece.empty() && ec == std::errc() && p == piece.data() + piece.size()) out.push_back(n);
    if (dot == std::string_view::npos) break;
    pos = dot + 1;
  }
  return out;
}

bool version_is_newer(std::string_view published, std::string_view current) {
  auto a = version_parts(published);
  auto b = version_parts(current);
  for (size_t i = 0; i < 3; ++i) {
    uint32_t x = i < a.size() ? a[i] : 0;
    uint32_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

std::string update_manifest_url() {
  return net::backend_config().url + context::kUpdateManifestPath;
}

core::Result<std::optional<std::string>> update_check_run(const std::string& manifest_url,
                                                          std::string_view current_version) {
  net::HttpClientOptions opts;
  opts.timeout = net::kClientTimeout;
  if (auto proxy = net::proxy_url_if_enabled()) {
    // Standard error only, and without the proxy's credentials.
    core::print_err("[Update] Using proxy: {}", net::url_without_credentials(*proxy));
    if (auto ok = net::proxy_url_check(*proxy); !ok) return core::err("Invalid proxy URL: " + ok.error());
    opts.proxy = *proxy;
  }
  auto client = net::HttpClient::build(std::move(opts));
  if (!client) return core::err("Failed to create HTTP client: " + client.error());

  auto res = (*client)->send(net::ClientRequest{"GET", manifest_url, {}, {}});
  if (!res) return core::err("Failed to fetch update manifest: " + res.error());
  int status = res->status;
  if (status == 400 || status == 404) {
    app::session_log_line(app::LogLevel::Debug, "update",
                          "no update manifest for this OS yet (HTTP " + std::to_string(status) + ")");
    return std::optional<std::string>{};
  }
  if (status < 200 || status > 299)
    return core::err("Update check failed with status: " + net::http_status_text(status));

  auto doc = core::parse_json(res->body, core::JsonForm::Text);
  if (!doc) return core::err("Failed to parse update manifest: " + core::json_error_text(doc.error(), res->body));
  auto manifest = read_manifest(*doc);
  if (!manifest)
    return core::err("Failed to parse update manifest: " + core::json_error_text(manifest.error(), res->body));

  if (!manifest->platforms || !manifest->platforms->find(kUpdatePlatformKey)) {
    app::session_log_line(app::LogLevel::Warn, "update",
                          "manifest v" + manifest->version + " has no entry for " + kUpdatePlatformKey +
                              " — ignored");
    return std::optional<std::string>{};
  }
  if (version_is_newer(manifest->version, current_version)) return std::optional<std::string>(manifest->version);
  return std::optional<std::string>{};
}

core::Result<std::optional<std::string>> check_update_with_proxy() {
  return update_check_run(update_manifest_url(), context::kVersion);
}

core::Result<nlohmann::json> check_update_with_proxy_reply() {
  auto r = check_update_with_proxy();
  if (!r) return std::move(r).take_error();
  return *r ? nlohmann::json(**r) : nlohmann::json(nullptr);
}

}  // namespace quillon::net
