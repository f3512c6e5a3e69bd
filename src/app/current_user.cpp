#include "app/current_user.h"

#include <mutex>

namespace quillon::app {

namespace {
std::mutex g_mu;
CurrentUserProvider g_provider;
}  // namespace

std::optional<std::string> current_user_id() {
  CurrentUserProvider p;
  {
    std::lock_guard g(g_mu);
    p = g_provider;
  }
  return p ? p() : std::nullopt;
}

void set_current_user_provider(CurrentUserProvider provider) {
  std::lock_guard g(g_mu);
  g_provider = std::move(provider);
}

bool current_user_provider_connected() {
  std::lock_guard g(g_mu);
  return bool(g_provider);
}

}  // namespace quillon::app
