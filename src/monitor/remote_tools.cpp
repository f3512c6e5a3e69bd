#include "monitor/remote_tools.h"

#include <algorithm>
#include <cctype>

#include "core/console.h"
#include "core/utf8.h"
#include "monitor/ssh.h"
#include "platform/macos/system/terminal_window.h"

namespace quillon::monitor {
namespace {

// Put before every remote command: Homebrew's folders first.
constexpr char kPathPrefix[] = "export PATH=\"/opt/homebrew/bin:/usr/local/bin:$PATH\"";

// Writes the install script to a new private file in the remote home and
// prints its path. The script never fetches anything: without Homebrew it
// says so and stops.
constexpr char kWriteInstallScript[] =
    "umask 077 && f=$(mktemp \"$HOME/.ql_install.XXXXXX\") && cat << 'ENDSCRIPT' > \"$f\" && chmod 700 \"$f\" && "
    "printf '%s\\n' \"$f\"\n"
    "#!/bin/bash\n"
    "set -e\n"
    "export PATH=\"/opt/homebrew/bin:/usr/local/bin:$PATH\"\n"
    "if ! command -v brew &>/dev/null; then\n"
    "    echo \"Homebrew is not installed on this Mac. Install Homebrew yourself, then run this setup again.\"\n"
    "    exit 1\n"
    "fi\n"
    "echo \"Installing displayplacer...\"\n"
    "brew install corvandella/corvandella/displayplacer\n"
    "echo\n"
    "echo \"Done! displayplacer installed successfully.\"\n"
    "ENDSCRIPT";

constexpr size_t kWarningSampleBytes = 300;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The path the script writer printed: one absolute path on its own line.
core::Result<std::string> script_path_from(const std::string& out) {
  std::string path(trim(out));
  bool plain = !path.empty() && path.front() == '/' &&
               std::none_of(path.begin(), path.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
  if (!plain) return core::err("unexpected answer from the Mac");
  return path;
}

}  // namespace

std::vector<RemoteMonitorInfo> displayplacer_list_parse(std::string_view output) {
  std::vector<RemoteMonitorInfo> result;
  std::optional<RemoteMonitorInfo> current;
  auto close_current = [&] {
    if (current && !current->id.empty()) result.push_back(std::move(*current));
    current.reset();
  };
  auto rest_after = [](std::string_view line, std::string_view prefix) { return trim(line.substr(prefix.size())); };

  while (!output.empty()) {
    auto nl = output.find('\n');
    std::string_view line = trim(output.substr(0, nl));
    output = nl == std::string_view::npos ? std::string_view() : output.substr(nl + 1);

    if (line.starts_with("Persistent screen id:")) {
      close_current();
      current = RemoteMonitorInfo{};
      current->id = rest_after(line, "Persistent screen id:");
      continue;
    }
    if (!current) continue;
    if (line.starts_with("Serial screen id:")) {
      current->serial_id = rest_after(line, "Serial screen id:");
    } else if (line.starts_with("Type:") || line.starts_with("Display type:")) {
      current->display_name = trim(line.substr(line.find(':') + 1));
    } else if (line.starts_with("Resolution:")) {
      std::string_view v = rest_after(line, "Resolution:");
      auto end = std::find_if(v.begin(), v.end(), is_space);
      current->resolution = std::string(v.begin(), end);
    } else if (line.starts_with("Origin:")) {
      current->origin = rest_after(line, "Origin:");
    } else if (line.starts_with("Enabled:")) {
      std::string v(rest_after(line, "Enabled:"));
      std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::tolower(c); });
      current->enabled = v == "true" || v == "yes";
    }
  }
  close_current();
  return result;
}

nlohmann::ordered_json remote_monitor_info_json(const RemoteMonitorInfo& info) {
  return {{"id", info.id},
          {"serialId", info.serial_id},
          {"displayName", info.display_name},
          {"resolution", info.resolution},
          {"origin", info.origin},
          {"enabled", info.enabled}};
}

core::Result<std::string> monitor_install_remote_tools(const std::string& host, uint16_t port,
                                                       const std::string& user) {
  if (auto g = monitor_ssh_gate(); !g) return core::err(g.error());
  if (auto ok = ssh_target_check(host, user); !ok) return core::err(ok.error());

  auto written = monitor_ssh_run(host, port, user, kWriteInstallScript);
  if (!written) return core::err("Failed to write install script to Mac: " + written.error());
  auto script = script_path_from(*written);
  if (!script) return core::err("Failed to write install script to Mac: " + script.error());

  platform::macos::TerminalWindowRun session;
  session.lines_before = {"", "=== Installing Mac Tools ===", "",
                          "Connecting to Mac to install Homebrew and displayplacer...",
                          "You may be prompted for your Mac password for sudo.", ""};
  session.argv = {"ssh", "-t", "-o", "StrictHostKeyChecking=accept-new", "-p", std::to_string(port), "--",
                  user + "@" + host, shell_quote(*script)};
  session.lines_after = {"", "Setup complete. This window will close in 3 seconds."};
  auto shown = platform::macos::terminal_window_run(session);
  // The script is removed whatever the session did.
  (void)monitor_ssh_run(host, port, user, "rm -f -- " + shell_quote(*script));
  if (!shown) return core::err(shown.error());

  auto check = monitor_ssh_run(host, port, user, std::string(kPathPrefix) + " && command -v displayplacer");
  if (!check) return core::err(kToolsNotVerified);
  return std::string(kToolsInstalled);
}

core::Result<std::vector<RemoteMonitorInfo>> monitor_enumerate_remote(const std::string& host, uint16_t port,
                                                                      const std::string& user) {
  if (auto g = monitor_ssh_gate(); !g) return core::err(g.error());
  // The listing installs nothing: a missing displayplacer is the install
  // command's business, where the user watches what Homebrew fetches.
  auto out = monitor_ssh_run(host, port, user, std::string(kPathPrefix) + " && displayplacer list");
  if (!out) return core::err(out.error());
  auto list = displayplacer_list_parse(*out);
  if (list.empty())
    core::print_err("[MonitorSSH] Warning: parsed 0 monitors from displayplacer output ({} chars): {}", out->size(),
                    core::utf8_cut(*out, kWarningSampleBytes));
  return list;
}

core::Result<nlohmann::ordered_json> monitor_enumerate_remote_reply(const std::string& host, uint16_t port,
                                                                    const std::string& user) {
  auto list = monitor_enumerate_remote(host, port, user);
  if (!list) return core::err(list.error());
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& m : *list) out.push_back(remote_monitor_info_json(m));
  return out;
}

}  // namespace quillon::monitor
