#include "monitor/ssh.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include <fmt/format.h>

#include "auth/device_fingerprint.h"
#include "core/env.h"
#include "core/utf8.h"
#include "monitor/remote_monitor_config.h"
#include "platform/macos/system/terminal_window.h"

namespace quillon::monitor {
namespace {

// One of the system's OpenSSH programs, found on the search path: standard
// input empty, both outputs collected, no controlling terminal (so nothing
// can prompt); waits for it to end.
core::Result<core::ProcessResult> process_run(std::vector<std::string> argv) {
  using Stream = core::ProcessSpec::Stream;
  return core::env().run_process({.argv = std::move(argv),
                                  .stdin_empty = true,
                                  .out = Stream::Capture,
                                  .err = Stream::Capture,
                                  .new_session = true});
}

bool has_space_or_control(const std::string& s) {
  for (unsigned char c : s)
    if (c <= 0x20 || c == 0x7f) return true;
  return false;
}

std::string trim(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(ws);
  return std::string(s.substr(b, e - b + 1));
}

std::string destination(const std::string& host, const std::string& user) { return user + "@" + host; }

}  // namespace

bool monitor_ssh_machine_allowed() {
  auto digest = designated_device_digest();
  return digest && auth::device_fingerprint_compute() == *digest;
}

core::Status monitor_ssh_gate() {
  if (!monitor_ssh_machine_allowed()) return core::err(kSshNotAvailable);
  return {};
}

core::Status ssh_target_check(const std::string& host, const std::string& user) {
  auto refuse = [](std::string_view reason) { return core::err(std::string(kInvalidSshTarget) + std::string(reason)); };
  if (host.empty()) return refuse("the host is empty");
  if (host.starts_with('-')) return refuse("the host starts with \"-\"");
  if (has_space_or_control(host)) return refuse("the host holds white space or control characters");
  if (user.empty()) return refuse("the user is empty");
  if (user.starts_with('-')) return refuse("the user starts with \"-\"");
  if (has_space_or_control(user)) return refuse("the user holds white space or control characters");
  if (user.find('@') != std::string::npos) return refuse("the user holds \"@\"");
  return {};
}

core::Result<std::filesystem::path> ssh_home_dir() {
  if (auto home = core::env().home_dir()) return *home;
  passwd pw{};
  passwd* found = nullptr;
  std::string buf(16384, '\0');
  if (getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return std::filesystem::path(found->pw_dir);
  return core::err(kHomeNotFound);
}

core::Result<SshKeyPaths> ssh_key_paths() {
  auto home = ssh_home_dir();
  if (!home) return core::err(home.error());
  auto dir = *home / ".ssh";
  return SshKeyPaths{dir / "id_ed25519", dir / "id_ed25519.pub"};
}

std::string shell_quote(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') out += "'\\''";
    else out.push_back(c);
  }
  return out + "'";
}

core::Result<std::string> monitor_ssh_run(const std::string& host, uint16_t port, const std::string& user,
                                          const std::string& remote_command) {
  if (auto ok = ssh_target_check(host, user); !ok) return core::err(ok.error());
  auto ran = process_run({"ssh", "-o", "BatchMode=yes", "-o", "ConnectTimeout=5", "-o",
                          "StrictHostKeyChecking=accept-new", "-p", std::to_string(port), "--",
                          destination(host, user), remote_command});
  if (!ran) return core::err("Failed to execute ssh: " + ran.error());
  if (ran->exit_code == 0) return core::utf8_lossy(ran->out);
  std::string err = core::utf8_lossy(ran->err);
  if (!err.empty()) return core::err(err);
  return core::err(ran->exit_code ? fmt::format("SSH command failed with exit code: Some({})", *ran->exit_code)
                                  : std::string("SSH command failed with exit code: None"));
}

core::Result<std::string> monitor_ssh_test_connection(const std::string& host, uint16_t port,
                                                      const std::string& user) {
  auto r = monitor_ssh_run(host, port, user, "echo ok");
  if (!r) return core::err(r.error());
  return std::string(kConnectionSuccessful);
}

bool monitor_is_ssh_machine() { return monitor_ssh_machine_allowed(); }

core::Result<bool> monitor_ssh_check_key() {
  if (auto g = monitor_ssh_gate(); !g) return core::err(g.error());
  auto keys = ssh_key_paths();
  if (!keys) return core::err(keys.error());
  return core::env().exists(keys->private_key) && core::env().exists(keys->public_key);
}

core::Result<std::string> monitor_test_ssh(const std::string& host, uint16_t port, const std::string& user) {
  if (auto g = monitor_ssh_gate(); !g) return core::err(g.error());
  return monitor_ssh_test_connection(host, port, user);
}

core::Result<std::string> monitor_ssh_setup_keys(const std::string& host, uint16_t port, const std::string& user) {
  if (auto g = monitor_ssh_gate(); !g) return core::err(g.error());
  if (auto ok = ssh_target_check(host, user); !ok) return core::err(ok.error());
  auto keys = ssh_key_paths();
  if (!keys) return core::err(keys.error());

  if (auto made = core::env().create_dirs(keys->private_key.parent_path(), core::kPrivateDirMode); !made)
    return core::err("Failed to create .ssh dir: " + made.error());

  if (!core::env().exists(keys->private_key) || !core::env().exists(keys->public_key)) {
    auto gen = process_run({"ssh-keygen", "-t", "ed25519", "-f", keys->private_key.string(), "-N", "", "-q"});
    if (!gen) return core::err("Failed to run ssh-keygen: " + gen.error());
    if (gen->exit_code != 0) return core::err("ssh-keygen failed: " + core::utf8_lossy(gen->err));
  }

  auto pub = core::env().read_file(keys->public_key);
  if (!pub) return core::err("Failed to read public key at " + keys->public_key.string() + ": " + pub.error());
  std::string key = trim(*pub);

  // The key travels as one single-quoted word of the remote shell command.
  std::string quoted_key;
  for (char c : key) {
    if (c == '\'') quoted_key += "'\\''";
    else quoted_key.push_back(c);
  }
  std::string remote = "mkdir -p ~/.ssh && chmod 700 ~/.ssh && echo '" + quoted_key +
                       "' >> ~/.ssh/authorized_keys && chmod 600 ~/.ssh/authorized_keys && echo Key installed "
                       "successfully!";

  platform::macos::TerminalWindowRun session;
  session.lines_before = {"", "=== SSH Key Setup ===", "",
                          "You will be asked for the password of " + destination(host, user),
                          "This is a one-time setup.", ""};
  session.argv = {"ssh", "-o", "BatchMode=no", "-o", "StrictHostKeyChecking=accept-new", "-p",
                  std::to_string(port), "--", destination(host, user), remote};
  session.lines_after = {"", "Done! This window will close in 3 seconds."};
  if (auto shown = platform::macos::terminal_window_run(session); !shown) return core::err(shown.error());

  return monitor_ssh_test_connection(host, port, user);
}

}  // namespace quillon::monitor
