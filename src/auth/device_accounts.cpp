#include "auth/device_accounts.h"

#include <mutex>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/data_folder.h"
#include "app/logger.h"
#include "app/unreadable_file.h"
#include "auth/user_switch.h"
#include "core/env.h"

namespace quillon::auth {

namespace fs = std::filesystem;

namespace {

constexpr char kTarget[] = "ownership";

std::mutex& list_mutex() {
  static auto* mu = new std::mutex;
  return *mu;
}

// The ids the file holds, none when it is missing or cannot be read (then it
// is set aside).
std::optional<std::set<std::string>> read_list() {
  const fs::path path = device_accounts_path();
  auto text = core::env().read_file_if_exists(path);
  std::string reason;
  if (!text) {
    reason = text.error();
  } else if (!*text) {
    return std::nullopt;
  } else {
    try {
      auto j = nlohmann::json::parse(**text);
      const auto it = j.is_object() ? j.find("accounts") : j.end();
      if (it == j.end() || !it->is_array()) throw std::runtime_error("no \"accounts\" list");
      std::set<std::string> ids;
      for (const auto& id : *it)
        if (id.is_string() && is_user_id_text(id.get<std::string>())) ids.insert(id.get<std::string>());
      return ids;
    } catch (const std::exception& e) {
      reason = e.what();
    }
  }
  (void)app::set_aside_unreadable_file(path, kTarget, reason);
  return std::nullopt;
}

core::Status write_list(const std::set<std::string>& ids) {
  nlohmann::json j{{"accounts", nlohmann::json::array()}};
  for (const auto& id : ids) j["accounts"].push_back(id);
  if (auto made = app::ensure_app_data_dir(); !made) return core::err(made.error());
  return core::env().write_file_atomic(device_accounts_path(), j.dump());
}

// The list as it stands, seeded from the marker when there is none.
std::set<std::string> load_locked() {
  if (auto ids = read_list()) return *ids;
  std::set<std::string> seeded;
  if (auto marker = last_user_id_read(); marker && is_user_id_text(*marker)) {
    seeded.insert(*marker);
    if (auto st = write_list(seeded); !st)
      app::session_log_line(app::LogLevel::Error, kTarget, std::string(kDeviceAccountsFile) +
                                                               " could not be written: " + st.error());
  }
  return seeded;
}

}  // namespace

fs::path device_accounts_path() { return app::app_data_dir() / kDeviceAccountsFile; }

std::set<std::string> device_accounts() {
  std::lock_guard g(list_mutex());
  return load_locked();
}

core::Status device_accounts_add(const std::string& user_id) {
  if (!is_user_id_text(user_id)) return core::err("not a user id");
  std::lock_guard g(list_mutex());
  std::set<std::string> ids = load_locked();
  if (!ids.insert(user_id).second) return {};
  return write_list(ids);
}

}  // namespace quillon::auth
