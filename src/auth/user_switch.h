// The user switch: deciding whose data the data folder holds when an account
// signs in or its session is restored at start (the ownerId stamps of the
// synced files decide; the marker last_user_id.txt is a hint), and clearing
// every other account's local data out of the data folder before anything of
// the account is stored or shown.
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
#include <map>
#include <mutex>
#include <optional>
#include <set>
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
// Where the per-account entries of the data folder go: into the kept folder
// of `owner` (none: they stay), except the stamped files listed in `files`,
// which go into the kept folder of the account named there (none: the file
// stays). A file's companions go where the file goes.
struct KeepPlan {
  std::optional<std::string> owner;
  std::map<std::string, std::optional<std::string>> files;
};
// Moves the per-account files (with their -wal/-shm/-journal companions,
// their crash and set-aside leftovers and their ".pre-<what>-<time>.bak"
// backups) and folders of the data folder into the kept folders the plan
// names (a name taken there already gets a ".kept-<UTC time>" suffix; after
// 1000 taken names the entry stays and counts as not moved). Answers the
// names that could not be moved; those stay in place. An owner that is no
// user id keeps into "unknown-<UTC time>". The outside folders' entries are
// kept for `owner` too.
std::vector<std::string> account_data_keep(const KeepPlan& plan);
std::vector<std::string> account_data_keep(const std::string& owner);
// What is in the data folder where a kept entry would come back: replaced
// (what a switch left there is a fresh default; `stays` names the entries
// that are the account's own and are never replaced), or never replaced.
enum class InTheWay { Replace, Stays };
// Moves the kept files and folders of `user_id` back into the data folder
// (a folder into a folder of the same name entry by entry, where the names
// are free), and its kept outside entries back into their folders; what
// cannot come back, and the older copies a keep named ".kept-<time>", stay
// kept. Removes its folder once it is empty. Answers how many entries came
// back, or the first failure (the rest stays kept).
core::Result<size_t> account_data_restore(const std::string& user_id, InTheWay in_the_way = InTheWay::Replace,
                                          const std::set<std::string>& stays = {});
// Writes the marker atomically. Errors: "Failed to create config dir: ",
// "Failed to save user ID: " + text.
core::Status last_user_id_write(const std::string& user_id);

// The top-level "ownerId" string of a JSON text, none otherwise: none also
// for a text the strict reader refuses or one nested 128 deep or more; of a
// repeated key the last counts. One pass, no tree (json_owner_id.cpp).
std::optional<std::string> json_owner_id(std::string_view text);
// The first synced file whose ownerId differs from user_id: (file, owner).
std::optional<std::pair<std::string, std::string>> foreign_data_scan(const std::string& user_id);

// Whose data the folder holds, at a sign-in of `new_user_id` or when its
// session is restored at start. Only ids of accounts that have signed in on
// this device (auth/device_accounts.h) are evidence; other marker or stamp
// texts are logged and passed over. The stamps decide and the marker is a
// hint: when every stamp that counts names one other account, the folder is
// that account's, whatever the marker says; when they name only the account
// signing in, the folder is its own; without stamps, a marker naming another
// account makes the folder that account's. When the stamps name more than
// one account, each stamped file is the account's it names, and the rest
// goes with the marker's account when it is one of them, else with the
// account signing in when it is one of them, else with the first named.
struct SwitchDecision {
  // The account whose data the folder holds, when it is another than the
  // one signing in: its entries are kept for it (a user switch).
  std::optional<std::string> previous;
  // Stamped files that are not that account's: each with the account its
  // stamp names, none for the account signing in (the file stays).
  std::vector<std::pair<std::string, std::optional<std::string>>> apart;
  // The account signing in has entries kept from an earlier switch that can
  // come back now (their names are free here).
  bool kept_here = false;
  bool switching() const { return previous.has_value(); }
  // Whether anything in the data folder changes hands before the session.
  bool moves() const { return previous || !apart.empty() || kept_here; }
};
SwitchDecision user_switch_decide(const std::string& log_label, const std::string& new_user_id);

// Held from the decision until the session is installed, by a sign-in and
// by the session restored at start: one account takes up the data folder at
// a time, and the next decides on what the last one left.
std::unique_lock<std::mutex> data_folder_take_up_lock();

// Makes the data folder the account's before its session is taken up. A
// user switch: stop what runs for the previous account, keep its files and
// folders for it (three attempts each; the stamped files of the account
// signing in stay, those of a third account go to theirs), run the wipe
// reactions, bring back the new account's kept data, give it a fresh start
// where nothing of its own came back, and destroy the previous account's
// context (account/account_context.h). Otherwise the stamped files of other
// accounts are kept for them and the account's own kept data comes back
// where its names are free, the context destroyed so every store reads the
// folder again. Answers the names that could not be moved out (empty: all
// gone); when there are any, nothing of the new account is brought back.
std::vector<std::string> user_switch_wipe(const std::string& log_label, const SwitchDecision& decision,
                                          const std::string& new_user_id);

}  // namespace quillon::auth
