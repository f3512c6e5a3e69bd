#include "shell/pages.h"

#include <set>

#include "shell/app.h"

namespace quillon::shell {

net::HttpResponse pages_respond(const context::AssetsRecord& record, const net::HttpRequest& req) {
  const context::AssetEntry* e = context::asset_lookup(record, req.path);
  if (!e) return net::HttpResponse::text(404, "not found");
  auto bytes = context::asset_decompress(*e);
  if (!bytes) return net::HttpResponse::text(500, "asset unavailable");
  net::HttpResponse r;
  r.status = 200;
  r.content_type = std::string(context::asset_content_type(req.path));
  r.body = std::move(*bytes);
  r.headers.emplace_back("Cache-Control", "no-cache");
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return r;
}

void pages_install(App& app, context::AssetsRecord record) {
  // One route per folder and per root file, so the pages never shadow the
  // other GET routes of the server.
  std::set<std::string> prefixes;
  for (const auto& e : record.table) {
    std::string_view p(e.path);
    auto slash = p.find('/', 1);
    prefixes.insert(std::string(slash == std::string_view::npos ? p : p.substr(0, slash + 1)));
  }
  for (const auto& prefix : prefixes)
    app.http_route("GET", prefix, [record](const net::HttpRequest& req) { return pages_respond(record, req); });
}

}  // namespace quillon::shell
