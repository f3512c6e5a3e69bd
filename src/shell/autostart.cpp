#include "shell/autostart.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "core/env.h"
#include "context/generated_context.h"

namespace quillon::shell {

namespace fs = std::filesystem;

namespace {

// Quotes an Exec value as desktop entries require.
std::string quote_exec(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

fs::path autostart_entry_path() {
  fs::path config;
  if (auto x = core::env().variable_text("XDG_CONFIG_HOME")) config = *x;
  else if (auto h = core::env().home_dir()) config = *h / ".config";
  else config = ".config";
  return config / "autostart" / "quillon.desktop";
}

core::Status autostart_enable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return core::err("cannot find the program's path: " + ec.message());
  fs::path entry = autostart_entry_path();
  if (auto made = core::env().create_dirs(entry.parent_path(), 0755); !made) return made;
  std::string text = std::string("[Desktop Entry]\nType=Application\nName=") + context::kProductName +
                     "\nExec=" + quote_exec(exe.string()) + "\nX-GNOME-Autostart-enabled=true\n";
  return core::env().write_file_atomic(entry, text);
}

core::Status autostart_disable() {
  return core::env().remove_file(autostart_entry_path());
}

bool autostart_is_enabled() {
  std::error_code ec;
  return fs::exists(autostart_entry_path(), ec);
}

}  // namespace quillon::shell
