// Where tether keeps its two sealed state files: identity.zc (the device
// key) and pairs.zc (the pairing decisions), both in the account folder
// "tether/<user id in ASCII lower case>" of the data folder, so two accounts
// signed in one after the other never share a device key or decisions.
//
// Resolving a file's path (tether_state_file_path) also:
//   - refuses a user id that is not 1 to 64 ASCII letters, digits and "-"
//     (no path: "no account folder" for the callers);
//   - creates the account folder (WARN "account folder could not be
//     created: <error>" and no path when it cannot);
//   - moves the file of an older release from the data folder (its legacy
//     name) into the account folder when only the legacy file exists
//     (INFO "moved <legacy> into the account folder", or WARN "moving
//     <legacy> failed: <error>" and the resolution goes on);
//   - stamps the folder as used once per process and account (the file
//     "last_used", RFC 3339 UTC; only its modification time matters);
//   - once per process, removes the other account folders whose stamp (or,
//     without one, the folder itself) is older than 90 days (INFO "removed
//     <n> account folder(s) unused for 90 days").
// Log target "tether". Any thread; the stamp has its own lock, the sweep
// runs once (an atomic flag) and never touches the current account's folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::tether {

inline constexpr const char* kIdentityFile = "identity.zc";
inline constexpr const char* kIdentityLegacyFile = "tether_identity.zc";
inline constexpr const char* kPairsFile = "pairs.zc";
inline constexpr const char* kPairsLegacyFile = "tether_pairs.zc";
inline constexpr const char* kStampFile = "last_used";
inline constexpr int kStaleAccountDays = 90;

// Whether a user id may name an account folder.
bool tether_user_id_qualifies(std::string_view user_id);

std::optional<std::filesystem::path> tether_state_file_path(std::string_view name, std::string_view legacy_name);
std::optional<std::filesystem::path> tether_identity_path();
std::optional<std::filesystem::path> tether_pairs_path();

// Forgets the stamped folder and the sweep flag (tests).
void tether_state_files_reset_for_testing();

}  // namespace quillon::tether
