#include "app/current_user.h"

#include <mutex>

#include "app/current_user_pinned.h"

namespace quillon::app {

namespace {
std::mutex g_mu;
CurrentUserProvider g_provider;
thread_local const PinnedCurrentUser* t_pinned = nullptr;
}  // namespace

PinnedCurrentUser::PinnedCurrentUser(std::optional<std::string> user) : user_(std::move(user)), previous_(t_pinned) {
  t_pinned = this;
}

PinnedCurrentUser::~PinnedCurrentUser() { t_pinned = previous_; }

std::optional<std::string> current_user_id() {
  if (t_pinned) return t_pinned->user_;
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
