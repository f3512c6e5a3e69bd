// The user switch: deciding whether a sign-in is another account than the
// one that last signed in here (the marker last_user_id.txt, and the
// ownerId stamps of the synced files), and removing the previous account's
// local data before anything of the new account is stored.
//
// Blocking work (file removal with 200 ms pauses between attempts); runs on
// the sign-in's own task. Takes no lock of its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace quillon::auth {

// Every per-account file of the data folder, in removal order: the synced
// data files (the vault's live in its own per-account folder), then the
// other per-account files. A store added later joins this list.
const std::vector<std::string>& per_account_files();
// Per-account folders, removed with everything in them (reported as "<name>/").
const std::vector<std::string>& per_account_folders();
// The synced data files that carry an ownerId, in scan order.
const std::vector<std::string>& owner_stamped_files();

std::filesystem::path last_user_id_path();
// The marker's whole text, none when it is missing or unreadable.
std::optional<std::string> last_user_id_read();
// Writes the marker atomically. Errors: "Failed to create config dir: ",
// "Failed to save user ID: " + text.
core::Status last_user_id_write(const std::string& user_id);

// The top-level "ownerId" string of a JSON text, none otherwise.
std::optional<std::string> json_owner_id(std::string_view text);
// The first synced file whose ownerId differs from user_id: (file, owner).
std::optional<std::pair<std::string, std::string>> foreign_data_scan(const std::string& user_id);

// Steps of the switch, in order: stop what runs for the previous account,
// remove its files and folders (three attempts each), clear the references
// tables, reset sync/zcrypt/tether state and reset every registered per-user
// store (app/user_store_registry.h). Answers the
// names that could not be removed (empty: all gone).
std::vector<std::string> user_switch_wipe(const std::string& log_label, const std::optional<std::string>& previous,
                                          const std::string& new_user_id);

}  // namespace quillon::auth
