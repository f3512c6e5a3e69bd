#include "lib/updater_endpoints.h"

#include <algorithm>

#include "context/generated_context.h"

namespace quillon::lib {

std::vector<std::string> updater_endpoints(const net::BackendConfig& backend, const nlohmann::json& configured) {
  std::vector<std::string> out;
  auto add = [&out](std::string url) {
    if (!url.empty() && std::find(out.begin(), out.end(), url) == out.end()) out.push_back(std::move(url));
  };
  if (backend.from_file) add(backend.url + context::kUpdateManifestPath);
  if (configured.is_array())
    for (const auto& e : configured)
      if (e.is_string()) add(e.get<std::string>());
  return out;
}

}  // namespace quillon::lib
