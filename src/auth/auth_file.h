// auth.dat: the signed-in state on disk, bound to this machine.
//
// Format (one line, no line end): standard base64 of
//   bytes 0..11   AES-GCM nonce (fresh for every write)
//   bytes 12..    AES-256-GCM ciphertext of the compact AuthState JSON
//                 {"user_id","email","session_token","device_fingerprint",
//                  "lastVerified"} with the 16-byte tag appended; no AAD.
// The key is Argon2id (64 MiB, 4 passes, 4 lanes) of a device fingerprint
// with the fixed salt kAuthFileSalt: the state's own fingerprint when
// writing, this machine's fresh one when reading, so a copied file opens
// nowhere else. A file that does not decrypt stays where it is (the next
// sign-in overwrites it); a damaged one (not base64, too short, not the
// record) is renamed aside ("auth.dat.invalid-<UTC time>", logged at ERROR). Any thread; the key cache has its own lock, never
// held while taking the session lock.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "auth/auth_session.h"
#include "core/result.h"
#include "crypto/bytes.h"

namespace quillon::auth {

// 24 ASCII characters; changing it makes every existing auth.dat unreadable.
inline constexpr std::string_view kAuthFileSalt = "quillon-auth-dat-salt-v1";
static_assert(kAuthFileSalt.size() == 24);

std::filesystem::path auth_file_path();
// The key for a fingerprint, from the one-entry cache when the text matches.
core::Result<crypto::Key32> auth_file_key(const std::string& fingerprint);
// Start-up: when auth.dat exists, derives this machine's key into the cache
// on a thread of its own ("auth-key"), so the load that follows finds it
// ready; join waits for that thread (nothing when none runs). A thread that
// cannot start leaves the derivation to the load.
void auth_file_key_prefetch_start();
void auth_file_key_prefetch_join();

std::string auth_state_to_json(const AuthState& state);
// Errors are the JSON reader's text (with its position).
core::Result<AuthState> auth_state_from_json(std::string_view text);

// Writes auth.dat atomically (0600). Errors: "Failed to create auth
// directory: ", "Key derivation failed: ", "Encryption error: ", "Failed to
// write auth file: " + text.
core::Status auth_state_save(const AuthState& state);
// Reads auth.dat into the session slot; a missing file changes nothing. On
// failure the slot keeps its content; the file stays, or is set aside when
// it is damaged. Errors: "Failed to read
// auth file: ", "Base64 decode error: ", "Invalid auth file format",
// "Key derivation failed: ", "Decryption error: ", "Failed to parse auth
// state: " + text.
core::Status auth_state_load();

}  // namespace quillon::auth
