// The id of the account signed in on this machine, as the stores need it for
// ownerId checks and stamps. The account session lives in the account module;
// the start-up wiring connects it as the provider (src/lib), and until then
// nobody is signed in.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quillon::app {

std::optional<std::string> current_user_id();

using CurrentUserProvider = std::function<std::optional<std::string>()>;
void set_current_user_provider(CurrentUserProvider provider);
// Whether a provider is connected (the start-up check).
bool current_user_provider_connected();

}  // namespace quillon::app
