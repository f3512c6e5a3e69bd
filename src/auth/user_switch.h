// The user switch: deciding whether a sign-in is another account than the
// one that last signed in here (the marker last_user_id.txt, and the
// ownerId stamps of the synced files), and clearing the previous account's
// local data out of the data folder before anything of the new account is
// stored.
//
// Nothing is destroyed: what has not reached the cloud may be only here, so
// the previous account's per-account files and folders move into
// "accounts/<its user id>/" of the data folder (0700, files 0600), and the
// new account's own kept files, if an earlier switch kept them, move back
// before any store loads. The new account otherwise starts empty.
//
// The account's files in folders outside the data folder (a media folder its
// settings name; account::declared_outside) are kept aside inside each such
// folder, in ".zorva-kept/<its user id>/", and "outside_folders.json" in its
// kept folder of the data folder lists those folders
// ({"folders": ["<absolute path>", ...]}). At its next sign-in each entry
// moves back where its name is free (a folder in the way takes the kept
// folder's entries one by one); what cannot come back stays kept, listed for
// the next sign-in, and is never written over.
//
// Blocking work (moves with 200 ms pauses between attempts); runs on the
// sign-in's own task. Takes no lock of its own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace quillon::auth {

inline constexpr const char* kOutsideKeptFolder = ".zorva-kept";
inline constexpr const char* kOutsideRecordFile = "outside_folders.json";

// Every per-account file of the data folder, in the order a switch moves
// them: what the account's services declare (account/account_context.h).
std::vector<std::string> per_account_files();
// Per-account folders, moved with everything in them (reported as "<name>/").
std::vector<std::string> per_account_folders();
// The files that carry an ownerId, in scan order.
std::vector<std::string> owner_stamped_files();

std::filesystem::path last_user_id_path();
// The marker's whole text, none when it is missing or unreadable.
std::optional<std::string> last_user_id_read();
// The marker when it names an account; an empty text or one that is no
// user id counts as no marker (logged at WARN), so the owner stamps decide.
std::optional<std::string> last_user_id_marker();
// A user id as the backend hands them out: 1 to 128 letters, digits, "-"
// and "_" (so it is also one plain path component).
bool is_user_id_text(std::string_view text);

// The folder of the accounts' kept data: "accounts" in the data folder.
std::filesystem::path kept_accounts_dir();
// Every per-account file name that is kept at a switch: the list above and
// each per-user store's file.
std::vector<std::string> kept_file_names();
// Moves the per-account files (with their -wal/-shm/-journal companions,
// their crash and set-aside leftovers and their ".pre-<what>-<time>.bak"
// backups) and folders of the data folder into the kept folder of `owner` (a name
// taken there already gets a ".kept-<UTC time>" suffix; after 1000 taken
// names the entry stays and counts as not moved). Answers the names that
// could not be moved; those stay in place. An owner that is no user id keeps
// into "unknown-<UTC time>". The outside folders' entries are kept too.
std::vector<std::string> account_data_keep(const std::string& owner);
// Moves the kept files and folders of `user_id` back into the data folder
// (replacing what the switch left there), and its kept outside entries back
// into their folders, and removes its emptied folder.
// Answers how many entries came back, or the first failure (the rest stays
// kept).
core::Result<size_t> account_data_restore(const std::string& user_id);
// Writes the marker atomically. Errors: "Failed to create config dir: ",
// "Failed to save user ID: " + text.
core::Status last_user_id_write(const std::string& user_id);

// The top-level "ownerId" string of a JSON text, none otherwise.
std::optional<std::string> json_owner_id(std::string_view text);
// The first synced file whose ownerId differs from user_id: (file, owner).
std::optional<std::pair<std::string, std::string>> foreign_data_scan(const std::string& user_id);

// Whether a sign-in of `new_user_id` is a user switch, and whose data the
// folder holds then. Only ids of accounts that have signed in on this device
// (auth/device_accounts.h) are evidence; other marker or stamp texts are
// logged and passed over. A marker naming another such account makes it a
// switch unless the stamps name only the account signing in; without a
// marker, the stamps make it a switch only when every one that counts names
// the same other account. Whenever the evidence disagrees, the data stays
// with the account signing in (logged at WARN, target "ownership").
struct SwitchDecision {
  bool switching = false;
  // The account whose data is kept aside (set when switching).
  std::optional<std::string> previous;
};
SwitchDecision user_switch_decide(const std::string& log_label, const std::string& new_user_id);

// Steps of the switch, in order: stop what runs for the previous account,
// keep its files and folders for it (three attempts each), run the wipe
// reactions, reset sync state, bring back the new account's kept data and
// destroy the previous account's context (account/account_context.h). Answers
// the names that could not be moved out (empty: all gone); when there are
// any, nothing of the new account is brought back.
std::vector<std::string> user_switch_wipe(const std::string& log_label, const std::optional<std::string>& previous,
                                          const std::string& new_user_id);

}  // namespace quillon::auth
