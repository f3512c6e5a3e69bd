#include "monitor/remote_monitor_config.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "app/data_folder.h"
#include "app/unreadable_file.h"
#include "core/env.h"

namespace quillon::monitor {
namespace {

struct ConfigState {
  std::mutex mu;
  bool loaded = false;
  std::optional<std::string> digest;
};

ConfigState& state() {
  static ConfigState* s = new ConfigState();
  return *s;
}

std::optional<std::string> load() {
  auto path = app::app_data_dir() / "remote_monitor.json";
  auto text = core::env().read_file_if_exists(path);
  if (text && !*text) return std::nullopt;
  auto parsed = text ? remote_monitor_config_parse(**text) : core::Result<std::string>(core::err(text.error()));
  if (parsed) return *parsed;
  app::set_aside_unreadable_file(path, "remote_monitor", parsed.error() + "; no machine is designated");
  return std::nullopt;
}

}  // namespace

core::Result<std::string> remote_monitor_config_parse(std::string_view text) {
  auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return core::err("not a JSON object");
  auto d = j.find("designatedDevice");
  if (d == j.end() || !d->is_string()) return core::err("`designatedDevice` must be a string");
  std::string digest = d->get<std::string>();
  bool hex = digest.size() == 64 &&
             digest.find_first_not_of("0123456789abcdef") == std::string::npos;
  if (!hex) return core::err("`designatedDevice` must be 64 lower-case hexadecimal digits");
  return digest;
}

std::optional<std::string> designated_device_digest() {
  std::lock_guard g(state().mu);
  if (!state().loaded) {
    state().digest = load();
    state().loaded = true;
  }
  return state().digest;
}

void remote_monitor_config_reset_for_testing() {
  std::lock_guard g(state().mu);
  state().loaded = false;
  state().digest.reset();
}

}  // namespace quillon::monitor
