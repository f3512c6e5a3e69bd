// Whether removing a wrap would leave a vault that nothing can open.
#pragma once

#include <optional>
#include <string>

namespace quillon::vault::yubikey {

// The refusal text, or none when the wrap of this label may go. Reads
// vault_config.json and vault.json; changes nothing. An unreadable config
// raises no objection (the removal itself then fails on it).
std::optional<std::string> vault_wrap_removal_blocker(const std::string& label);

}  // namespace quillon::vault::yubikey
