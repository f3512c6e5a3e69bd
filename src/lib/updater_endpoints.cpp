#include "lib/updater_endpoints.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "app/data_folder.h"
#include "app/unreadable_file.h"
#include "core/env.h"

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

namespace {
std::mutex g_key_mu;
std::optional<std::optional<std::string>> g_key_file;  // outer: read yet; inner: the file's key

std::optional<std::string> read_key_file() {
  std::filesystem::path path = app::app_data_dir() / "updater.json";
  auto text = core::env().read_file_if_exists(path);
  if (text.ok() && !text->has_value()) return std::nullopt;
  auto parsed = text.ok() ? updater_key_file_parse(**text) : core::Result<std::string>(core::err(text.error()));
  if (parsed) return *parsed;
  app::set_aside_unreadable_file(path, "update", parsed.error() + "; using the built-in update key");
  return std::nullopt;
}
}  // namespace

core::Result<std::string> updater_key_file_parse(std::string_view text) {
  auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return core::err("not a JSON object");
  auto key = j.find("publicKey");
  if (key == j.end() || !key->is_string() || key->get<std::string>().empty())
    return core::err("`publicKey` must be a non-empty string");
  return key->get<std::string>();
}

std::string updater_public_key(const std::string& configured) {
  std::lock_guard g(g_key_mu);
  if (!g_key_file) g_key_file = read_key_file();
  return g_key_file->value_or(configured);
}

void updater_public_key_reset_for_testing() {
  std::lock_guard g(g_key_mu);
  g_key_file.reset();
}

}  // namespace quillon::lib
