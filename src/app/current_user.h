// The id of the account signed in on this machine, as the stores need it for
// ownerId checks and stamps. The account session lives in the account module,
// which installs the provider when it starts; until then nobody is signed in.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quillon::app {

std::optional<std::string> current_user_id();

using CurrentUserProvider = std::function<std::optional<std::string>()>;
void set_current_user_provider(CurrentUserProvider provider);

}  // namespace quillon::app
