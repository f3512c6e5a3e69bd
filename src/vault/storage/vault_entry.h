// A vault entry: one stored password with its trigger and auto-login options
// (the password record, password_record.h). Its JSON keys, in the order every
// writer uses, all 14 always written:
//
//   id                        text, required   random UUID v4, never changed
//   name                      text, required
//   abbreviation              text, required   the trigger; unique (exact,
//                                              case-sensitive) among entries
//   username                  text or null     absent = null
//   password                  text, required   in clear only inside the
//                                              sealed plaintext and in memory
//   website                   text or null     absent = null
//   tags                      [text], required
//   createdAt, updatedAt      text, required   RFC 3339 UTC, "+00:00"
//   useCount                  u32, required
//   autoInsertUsername        bool, default false (also read as
//                             "auto_insert_username")
//   autoSubmit                bool, default false (also read as "auto_submit")
//   advancedAutologinEnabled  bool, default false
//   advancedAutologinSteps    [AutoLoginStep], default [] (read leniently)
//
// Unknown keys are ignored; a missing required key or a wrong type fails the
// whole list. The plaintext sealed in vault.json is the compact JSON array of
// the entries. The display form handed to the front end is the same with key
// 5 named "password_preview" and always "********": no reply carries a
// password. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "core/json_sink.h"
#include "core/result.h"
#include "vault/storage/password_record.h"

namespace quillon::vault {

inline constexpr std::string_view kPasswordMask = "********";

// An entry is the password record; its arguments are the record's (the
// update's `disabled` is not read for an entry).
using VaultEntry = PasswordRecord;
using VaultEntryCreate = PasswordCreate;
using VaultEntryUpdate = PasswordUpdate;

core::JsonResult<VaultEntry> vault_entry_from_json(const core::JsonValue& v, core::JsonForm form);
// The sealed plaintext's list; the error is the reader's message with its
// position.
core::Result<std::vector<VaultEntry>> vault_entries_from_json(std::string_view text);
// The compact array; a step this build cannot read is written back as it
// was read.
core::Result<std::string> vault_entries_to_json(const std::vector<VaultEntry>& entries);

// The entry as a value with the 14 members of the file, in their order (the
// sync's merge of two vault files).
nlohmann::ordered_json vault_entry_to_value(const VaultEntry& e);

// The command arguments (value form).
core::JsonResult<VaultEntryCreate> vault_entry_create_from_json(const core::JsonValue& v);
core::JsonResult<VaultEntryUpdate> vault_entry_update_from_json(const core::JsonValue& v);

// A full copy with the password replaced by "********".
VaultEntry vault_entry_masked(const VaultEntry& e);
// The display form of one entry or a list (steps this build cannot write are
// left out of a display).
void vault_entry_display_write(core::JsonSink& out, const VaultEntry& e);
std::string vault_entry_display_json(const VaultEntry& e);
std::string vault_entries_display_json(const std::vector<VaultEntry>& entries);

}  // namespace quillon::vault
