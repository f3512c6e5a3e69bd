// The remote monitor's SSH access: the check that this computer is the
// designated one, the runner through which every remote command goes, the
// connection test and the one-time setup of key-based login. All SSH work is
// done by the system's `ssh` and `ssh-keygen`, run as argument vectors with
// "--" before the destination; a host or user that could be read as an
// option or split into several words is refused before anything runs.
//
// The commands' sign-in gate is the command table's; each command here first
// checks the designated computer ("SSH not available on this machine"). The
// asynchronous commands block their task while `ssh`, `ssh-keygen` and the
// terminal window run. Any thread except the main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/result.h"

namespace quillon::monitor {

inline constexpr char kSshNotAvailable[] = "SSH not available on this machine";
inline constexpr char kConnectionSuccessful[] = "Connection successful";
inline constexpr char kInvalidSshTarget[] = "Invalid SSH target: ";
inline constexpr char kHomeNotFound[] = "Home folder not found";

// This computer's fingerprint, computed afresh, equals the designated digest.
bool monitor_ssh_machine_allowed();
// kSshNotAvailable unless this is the designated computer.
core::Status monitor_ssh_gate();

// Refuses, with "Invalid SSH target: " and the reason, an empty host or user,
// one that starts with "-" or holds white space or control characters, and a
// user that holds "@".
core::Status ssh_target_check(const std::string& host, const std::string& user);

// The user's home folder ($HOME, else the account's entry); "Home folder not
// found" when neither names one.
core::Result<std::filesystem::path> ssh_home_dir();
// <home>/.ssh/id_ed25519 and its ".pub".
struct SshKeyPaths {
  std::filesystem::path private_key, public_key;
};
core::Result<SshKeyPaths> ssh_key_paths();

// Runs `remote_command` on user@host with key-based login only (batch mode, a
// 5-second connection limit, new host keys accepted). The standard output
// (lossy UTF-8, not trimmed) when `ssh` exits with 0; otherwise its standard
// error when not empty, else "SSH command failed with exit code: Some(<n>)"
// (or "None" after a signal). "Failed to execute ssh: <reason>" when `ssh`
// cannot be started.
core::Result<std::string> monitor_ssh_run(const std::string& host, uint16_t port, const std::string& user,
                                          const std::string& remote_command);
// "echo ok" through the runner: "Connection successful" on exit 0.
core::Result<std::string> monitor_ssh_test_connection(const std::string& host, uint16_t port, const std::string& user);

// The text as one word of a POSIX shell command: 'it'\''s'.
std::string shell_quote(const std::string& word);

// --- Commands -------------------------------------------------------------

bool monitor_is_ssh_machine();
// Both key files exist.
core::Result<bool> monitor_ssh_check_key();
core::Result<std::string> monitor_test_ssh(const std::string& host, uint16_t port, const std::string& user);
// Creates the key pair when missing, appends its public key to the remote
// account's authorized_keys in a terminal session where the user logs in
// once, then tests the connection.
core::Result<std::string> monitor_ssh_setup_keys(const std::string& host, uint16_t port, const std::string& user);

}  // namespace quillon::monitor
