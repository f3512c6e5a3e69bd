#include "app/user_store_registry.h"

#include <algorithm>
#include <mutex>

#include "app/logger.h"

namespace quillon::app {

namespace {

struct Registry {
  std::mutex mu;
  std::vector<std::pair<std::string, std::function<void()>>> registered;
  std::vector<std::string> declared;
  bool checked = false;
};

Registry& registry() {
  static auto* r = new Registry();
  return *r;
}

bool is_registered(const Registry& r, std::string_view name) {
  return std::any_of(r.registered.begin(), r.registered.end(), [&](const auto& e) { return e.first == name; });
}

void log_missing(std::string_view name) {
  session_log_line(LogLevel::Error, "stores",
                   "per-user store " + std::string(name) + " is not registered for sign-out and user switch");
}

}  // namespace

void user_store_declare(std::string_view name) {
  Registry& r = registry();
  bool missing;
  {
    std::lock_guard g(r.mu);
    if (std::find(r.declared.begin(), r.declared.end(), name) != r.declared.end()) return;
    r.declared.emplace_back(name);
    missing = r.checked && !is_registered(r, name);
  }
  if (missing) log_missing(name);
}

void user_store_register(std::string name, std::function<void()> reset) {
  Registry& r = registry();
  std::lock_guard g(r.mu);
  for (auto& e : r.registered)
    if (e.first == name) {
      e.second = std::move(reset);
      return;
    }
  r.registered.emplace_back(std::move(name), std::move(reset));
}

void user_stores_reset_all() {
  std::vector<std::function<void()>> steps;
  {
    Registry& r = registry();
    std::lock_guard g(r.mu);
    for (const auto& e : r.registered) steps.push_back(e.second);
  }
  for (const auto& step : steps)
    if (step) step();
}

std::vector<std::string> user_store_check(const std::vector<std::string>& required) {
  std::vector<std::string> missing;
  {
    Registry& r = registry();
    std::lock_guard g(r.mu);
    r.checked = true;
    std::vector<std::string> wanted = required;
    wanted.insert(wanted.end(), r.declared.begin(), r.declared.end());
    for (const auto& n : wanted)
        if (!is_registered(r, n) && std::find(missing.begin(), missing.end(), n) == missing.end())
          missing.push_back(n);
  }
  for (const auto& n : missing) log_missing(n);
  // A user switch keeps each store's file for its account by its name: a
  // name that is no file of the data folder cannot be kept.
  for (const auto& n : user_stores_registered())
    if (!user_store_name_keepable(n)) {
      session_log_line(LogLevel::Error, "stores",
                       "per-user store " + n + " cannot be kept for its account at a user switch (not a file "
                       "name of the data folder)");
      missing.push_back(n);
    }
  return missing;
}

bool user_store_name_keepable(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::vector<std::string> user_stores_registered() {
  Registry& r = registry();
  std::lock_guard g(r.mu);
  std::vector<std::string> out;
  for (const auto& e : r.registered) out.push_back(e.first);
  return out;
}

void user_store_registry_reset_for_testing() {
  Registry& r = registry();
  std::lock_guard g(r.mu);
  r.registered.clear();
  r.declared.clear();
  r.checked = false;
}

}  // namespace quillon::app
