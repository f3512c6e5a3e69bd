#include "references/crossref/crossref_config.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/data_folder.h"
#include "app/unreadable_file.h"
#include "core/env.h"
#include "core/json_record.h"
#include "core/strict_json.h"
#include "net/backend_config.h"

namespace quillon::references {

namespace {

using core::json_field;

struct CrossrefFile {
  std::optional<std::string> baseUrl;
  std::optional<std::string> contact;
};

constexpr core::JsonField<CrossrefFile> kCrossrefFileFields[] = {
    json_field<&CrossrefFile::baseUrl>("baseUrl"),
    json_field<&CrossrefFile::contact>("contact"),
};
constexpr core::JsonRecordShape<CrossrefFile> kCrossrefFile{"struct CrossrefFile", kCrossrefFileFields};

std::mutex g_mu;
std::shared_ptr<const CrossrefConfig> g_config;

CrossrefConfig builtin() { return CrossrefConfig{kBuiltinCrossrefBaseUrl, kBuiltinCrossrefContact}; }

bool has_control_characters(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

CrossrefConfig load() {
  auto path = app::app_data_dir() / "crossref.json";
  auto text = core::env().read_file_if_exists(path);
  if (text && !*text) return builtin();
  auto parsed = text ? crossref_config_parse(**text) : core::Result<CrossrefConfig>(core::err(text.error()));
  if (parsed) return *parsed;
  app::set_aside_unreadable_file(path, "references/crossref", parsed.error() + "; using the built-in Crossref values");
  return builtin();
}

}  // namespace

core::Result<CrossrefConfig> crossref_config_parse(std::string_view text) {
  auto doc = core::parse_json(text, core::JsonForm::Text);
  if (!doc) return core::err(core::json_error_text(doc.error(), text));
  if (!doc->is_object()) return core::err("not a JSON object");
  auto file = core::json_read_new(*doc, core::JsonForm::Text, kCrossrefFile);
  if (!file) return core::err(core::json_error_text(file.error(), text));
  CrossrefConfig c = builtin();
  if (file->baseUrl) {
    c.base_url = *file->baseUrl;
    while (c.base_url.ends_with('/')) c.base_url.pop_back();
    if (!net::backend_url_allowed(c.base_url) || c.base_url.find_first_of("?#") != std::string::npos)
      return core::err("`baseUrl` must be https, or http for a loopback host, without a query");
  }
  if (file->contact) {
    if (file->contact->empty() || has_control_characters(*file->contact))
      return core::err("`contact` must be a non-empty line of text");
    c.contact = *file->contact;
  }
  return c;
}

const CrossrefConfig& crossref_config() {
  std::lock_guard g(g_mu);
  if (!g_config) g_config = std::make_shared<const CrossrefConfig>(load());
  // Never replaced while the process runs (tests reset it only between uses).
  return *g_config;
}

void crossref_config_reset_for_testing() {
  std::lock_guard g(g_mu);
  // Kept alive: a reference handed out earlier stays valid.
  static std::vector<std::shared_ptr<const CrossrefConfig>> retired;
  if (g_config) retired.push_back(std::move(g_config));
}

}  // namespace quillon::references
