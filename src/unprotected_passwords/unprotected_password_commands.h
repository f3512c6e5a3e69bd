// The bodies of the unprotected password commands: list, create, update,
// delete, the four bulk changes, restore, and the export to JSON and CSV.
// The command table reads the arguments and applies the sign-in gate.
//
// Each change holds the store lock from its first read to the hand-over to
// the save, so two commands never interleave. A save failure answers "Save
// error: <cause>" and the change stays in memory; deletions record sync
// tombstones (file type "UnprotectedPasswords") only after a successful
// save, restores forget them only then.
//
// Sealed entries (their payload does not open in this session) are hidden
// from the list, refused by update, skipped by the bulk changes, and removed
// by the deletes.
//
// While the seal rollout is latched and no zcrypt key is held, create and
// restore are refused: the entry could only be written in the clear.
//
// Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.h"
#include "core/result.h"
#include "unprotected_passwords/unprotected_password.h"

namespace quillon::unprotected_passwords {

inline constexpr std::string_view kUnprotectedFileType = "UnprotectedPasswords";
inline constexpr std::string_view kKeyUnavailableAdd =
    "Z-Crypt key unavailable — sign in online to add insecure passwords";
inline constexpr std::string_view kKeyUnavailableEdit =
    "Z-Crypt key unavailable — sign in online to read or edit insecure passwords";

// What the commands use of other modules, connected by the start-up wiring;
// tests connect their own. An empty part does nothing.
struct UnprotectedPasswordParts {
  std::function<void(const std::string& id)> tombstone_record;
  std::function<void(const std::vector<std::string>& ids)> tombstones_forget;
};
void unprotected_passwords_connect(UnprotectedPasswordParts parts);
UnprotectedPasswordParts unprotected_passwords_parts();

// Whether a new open entry may be stored: false while sealing is latched and
// no zcrypt key is held.
bool unprotected_sealing_key_ready();

core::Result<core::JsonText> cmd_get_all_unprotected_passwords();
core::Result<core::JsonText> cmd_create_unprotected_password(const UnprotectedPasswordCreate& data);
core::Result<core::JsonText> cmd_update_unprotected_password(const std::string& id,
                                                             const UnprotectedPasswordUpdate& data);
core::Status cmd_delete_unprotected_password(const std::string& id);
core::Result<uint32_t> cmd_bulk_delete_unprotected_passwords(const std::vector<std::string>& ids);
core::Result<uint32_t> cmd_bulk_add_tags_unprotected_passwords(const std::vector<std::string>& ids,
                                                               const std::vector<std::string>& tags);
core::Result<uint32_t> cmd_bulk_remove_tags_unprotected_passwords(const std::vector<std::string>& ids,
                                                                  const std::vector<std::string>& tags);
core::Result<uint32_t> cmd_bulk_toggle_disabled_unprotected_passwords(const std::vector<std::string>& ids);
core::Result<uint32_t> cmd_bulk_restore_unprotected_passwords(const std::vector<UnprotectedPassword>& passwords);

// --- Export -------------------------------------------------------------------

struct PasswordsExportResult {
  std::string path;
  uint32_t entries = 0;
  std::optional<std::string> csvPath;
};
std::string passwords_export_result_json(const PasswordsExportResult& r);

// One CSV field: a leading "=", "+", "-" or "@" gets a "'" in front (so a
// spreadsheet does not run it as a formula); a field holding a comma, a
// double quote, CR or LF, or starting with "'", is quoted with its double
// quotes doubled.
std::string csv_field(std::string_view field);
// The header line and one line per entry, each ending in CR LF.
std::string passwords_csv(const std::vector<UnprotectedPassword>& entries);

// The first free "<stem>.<ext>", "<stem> (2).<ext>", ... in `dir`, created
// exclusively with mode 0600 (never through an existing name or link); a name
// taken between the check and the create moves on to the next number.
// Answers the path of the created file with `contents` written.
core::Result<std::filesystem::path> export_write_new_file(const std::filesystem::path& dir, const std::string& stem,
                                                          std::string_view ext, std::string_view contents);

// The export of the open entries to "Zorva Passwords Export <local date>.json"
// (and .csv when asked) in `dest_dir`, which must exist.
core::Result<core::JsonText> cmd_unprotected_passwords_export(const std::string& dest_dir, bool csv);

}  // namespace quillon::unprotected_passwords
