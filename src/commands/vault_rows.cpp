#include "commands/vault_rows.h"

#include "auth/auth_session.h"
#include "vault/vault_commands.h"

namespace quillon::commands {

namespace {

core::Result<JsonText> text(core::Result<std::string> r) {
  if (!r) return core::err(r.error());
  return JsonText{std::move(*r)};
}

}  // namespace

JsonText vault_status_reply() {
  return JsonText{vault::vault_status_json(vault::vault_get_status(auth::session_verified_recently()))};
}

core::Result<JsonText> vault_unlock_reply(const std::string& password) { return text(vault::vault_unlock(password)); }

core::Result<JsonText> vault_entries_reply() { return text(vault::vault_get_all_entries()); }

core::Result<JsonText> vault_create_entry_reply(const vault::VaultEntryCreate& entry) {
  return text(vault::vault_create_entry(entry));
}

core::Result<JsonText> vault_update_entry_reply(const std::string& id, const vault::VaultEntryUpdate& update) {
  return text(vault::vault_update_entry(id, update));
}

}  // namespace quillon::commands
