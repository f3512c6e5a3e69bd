#include "app/json_file_store.h"

#include <map>

#include "app/current_user.h"
#include "app/data_folder.h"
#include "app/unreadable_file.h"
#include "core/env.h"

namespace quillon::app::json_store_detail {

std::filesystem::path path_of(std::string_view file_name) { return app_data_dir() / std::string(file_name); }

core::Result<std::optional<std::string>> read_text(const std::filesystem::path& p) {
  return core::env().read_file_if_exists(p);
}

bool set_aside(const std::filesystem::path& p, std::string_view target, const std::string& reason) {
  return !set_aside_unreadable_file(p, target, reason).empty();
}

core::Status write_text(const std::filesystem::path& p, std::string_view text) {
  (void)ensure_app_data_dir();
  return core::env().write_file_atomic(p, text);
}

std::optional<std::string> signed_in_user() { return current_user_id(); }

namespace {

struct Holds {
  std::mutex mu;
  std::map<std::string, std::pair<const void*, HoldFn>, std::less<>> by_name;
};
Holds& holds() {
  static Holds h;
  return h;
}

}  // namespace

void hold_register(const std::string& file_name, const void* owner, HoldFn hold) {
  std::lock_guard g(holds().mu);
  holds().by_name[file_name] = {owner, std::move(hold)};
}

void hold_unregister(const std::string& file_name, const void* owner) {
  std::lock_guard g(holds().mu);
  auto it = holds().by_name.find(file_name);
  if (it != holds().by_name.end() && it->second.first == owner) holds().by_name.erase(it);
}

}  // namespace quillon::app::json_store_detail

namespace quillon::app {

std::shared_ptr<void> json_store_hold(std::string_view file_name) {
  json_store_detail::HoldFn hold;
  {
    auto& h = json_store_detail::holds();
    std::lock_guard g(h.mu);
    auto it = h.by_name.find(file_name);
    if (it == h.by_name.end()) return nullptr;
    hold = it->second.second;
  }
  return hold();
}

}  // namespace quillon::app
