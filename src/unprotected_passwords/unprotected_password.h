// UnprotectedPassword: one login kept outside the vault, and the file root
// UnprotectedPasswordData (unprotected_passwords.json). Members in the order
// every writer uses:
//
//   id                        text, required
//   name                      text, default ""                       payload
//   abbreviation              text, default ""   the trigger          payload
//   username                  text or null, left out when absent     payload
//   password                  text, default ""                       payload
//   website                   text or null, left out when absent     payload
//   tags                      [text], required                       payload
//   createdAt, updatedAt      text, required (RFC 3339, "+00:00")
//   useCount                  u32, default 0
//   autoInsertUsername, autoSubmit, advancedAutologinEnabled   bool, false
//   advancedAutologinSteps    [AutoLoginStep], default [] (lenient) payload
//   disabled                  bool, default false
//   encrypted                 EncryptedField or null, left out when open
//
// An entry is open when `encrypted` is absent; sealed when present, and then
// its payload members are empty and the real ones are inside the field as
// the compact SealedPayload {name, abbreviation, username, password, website,
// tags, advancedAutologinSteps} (username and website null when absent).
//
// The root: {"passwords": [...] (required), "ownerId": text (left out when
// none)}, written pretty with two-space indentation, no trailing newline.
// Unknown members are ignored, a repeated member is refused, the array form
// of a record is accepted. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "autologin/auto_login_step.h"
#include "vault/storage/password_record.h"
#include "core/json_read.h"
#include "core/result.h"
#include "vault/encrypted_field.h"

namespace quillon::unprotected_passwords {

// The password record (vault/storage/password_record.h) with the switch and
// the sealed form.
struct UnprotectedPassword : vault::PasswordRecord {
  bool disabled = false;
  std::optional<vault::EncryptedField> encrypted;

  bool is_sealed() const { return encrypted.has_value(); }
  bool operator==(const UnprotectedPassword&) const = default;
};

// The seven payload members of an entry, held as a create holds them (its
// three switches are no part of the payload and stay false).
using SealedPayload = vault::PasswordCreate;

struct UnprotectedPasswordData {
  std::vector<UnprotectedPassword> passwords;
  std::optional<std::string> ownerId;
  bool operator==(const UnprotectedPasswordData&) const = default;
};

// The file's text; an error text names what did not read.
core::Result<UnprotectedPasswordData> unprotected_password_data_from_json_str(std::string_view text);
// Pretty JSON; a step this build cannot read is written back as it was read.
core::Result<std::string> unprotected_password_data_write_json(const UnprotectedPasswordData& data);
// The same, appended to `out` (a buffer a caller reuses between writes).
core::Status unprotected_password_data_append_json(const UnprotectedPasswordData& data, std::string& out);

core::JsonResult<UnprotectedPassword> unprotected_password_from_json(const core::JsonValue& v, core::JsonForm form);
// The whole record as compact JSON (command replies).
std::string unprotected_password_to_json(const UnprotectedPassword& entry);

SealedPayload sealed_payload_of(const UnprotectedPassword& entry);
// Compact JSON.
core::Result<std::string> sealed_payload_to_json(const SealedPayload& payload);
core::Result<SealedPayload> sealed_payload_from_json(std::string_view text);
// Moves the payload into the entry's members.
void sealed_payload_apply(UnprotectedPassword& entry, SealedPayload payload);

// Empties the payload members (what a sealed entry carries on disk).
void unprotected_password_strip_sealed_fields(UnprotectedPassword& entry);

// The `data` argument of create (name, abbreviation and password required;
// tags default to an empty list; a step of a known kind that does not read
// refuses it, one of an unknown kind is kept) and of update (a missing or
// null member leaves the entry's value): the password record's.
using UnprotectedPasswordCreate = vault::PasswordCreate;
using UnprotectedPasswordUpdate = vault::PasswordUpdate;

core::JsonResult<UnprotectedPasswordCreate> unprotected_password_create_from_json(const core::JsonValue& v);
core::JsonResult<UnprotectedPasswordUpdate> unprotected_password_update_from_json(const core::JsonValue& v);
// The `passwords` argument of restore: a list of whole records.
core::JsonResult<std::vector<UnprotectedPassword>> unprotected_password_list_from_json(const core::JsonValue& v);

// A list of entries as compact JSON (command replies) or pretty JSON with
// two-space indentation (the export file).
core::Result<std::string> unprotected_passwords_list_json(const std::vector<UnprotectedPassword>& entries,
                                                          bool pretty);

}  // namespace quillon::unprotected_passwords
