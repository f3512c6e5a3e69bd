// Adapters between the command table and the vault's bodies: the bodies
// write their JSON themselves (the status, entries in display form), which
// the rows send unchanged; the status gets the sign-in gate's answer.
#pragma once

#include <string>

#include "commands/reply_json.h"
#include "core/result.h"
#include "vault/storage/vault_entry.h"

namespace quillon::commands {

JsonText vault_status_reply();
core::Result<JsonText> vault_unlock_reply(const std::string& password);
core::Result<JsonText> vault_entries_reply();
core::Result<JsonText> vault_create_entry_reply(const vault::VaultEntryCreate& entry);
core::Result<JsonText> vault_update_entry_reply(const std::string& id, const vault::VaultEntryUpdate& update);

}  // namespace quillon::commands
