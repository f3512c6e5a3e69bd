#include "app/user_store_registry.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "app/logger.h"

namespace quillon::app {

namespace {

struct Registry {
  std::mutex mu;
  std::vector<std::string> declared;
  // The stores the services named at the check; none before it.
  std::optional<std::vector<std::string>> known;
};

Registry& registry() {
  static auto* r = new Registry();
  return *r;
}

bool contains(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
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
    if (contains(r.declared, name)) return;
    r.declared.emplace_back(name);
    missing = r.known && !contains(*r.known, name);
  }
  if (missing) log_missing(name);
}

std::vector<std::string> user_stores_declared() {
  Registry& r = registry();
  std::lock_guard g(r.mu);
  return r.declared;
}

std::vector<std::string> user_store_check(const std::vector<std::string>& known,
                                          const std::vector<std::string>& required) {
  std::vector<std::string> missing;
  {
    Registry& r = registry();
    std::lock_guard g(r.mu);
    r.known = known;
    std::vector<std::string> wanted = required;
    wanted.insert(wanted.end(), r.declared.begin(), r.declared.end());
    for (const auto& n : wanted)
      if (!contains(known, n) && !contains(missing, n)) missing.push_back(n);
  }
  for (const auto& n : missing) log_missing(n);
  return missing;
}

}  // namespace quillon::app
