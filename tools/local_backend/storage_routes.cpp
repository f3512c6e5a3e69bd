#include "local_backend/storage_routes.h"

#include "local_backend/local_backend.h"

namespace quillon::local_backend {

net::HttpResponse storage_public_object(const Store& store, std::string_view bucket_and_path) {
  std::string p;
  std::string_view rest = bucket_and_path;
  int parts = 0;
  while (!rest.empty() || parts == 0) {
    size_t slash = rest.find('/');
    std::string part = net::percent_decode(rest.substr(0, slash));
    if (part.empty() || part.starts_with('.') || part.find('/') != std::string::npos ||
        part.find('\0') != std::string::npos)
      return json_error(400, "invalid object path");
    p += (p.empty() ? "" : "/") + part;
    ++parts;
    if (slash == std::string_view::npos) break;
    rest = rest.substr(slash + 1);
    if (rest.empty()) return json_error(400, "invalid object path");
  }
  if (parts < 2) return json_error(400, "invalid object path");
  auto object = store.backend().public_object(p);
  if (!object) return json_error(500, object.error());
  if (!*object) return json_error(404, "Object not found");
  net::HttpResponse r;
  r.status = 200;
  r.content_type = p.ends_with(".json") ? "application/json" : "application/octet-stream";
  r.body = std::move(**object);
  return r;
}

}  // namespace quillon::local_backend
