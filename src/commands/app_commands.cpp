#include "commands/app_commands.h"

#include <filesystem>

#include "core/console.h"
#include "core/env.h"
#include "platform/macos/open_with_system.h"

#include <mutex>

#include "context/generated_context.h"
#include "core/json_writer.h"
#include "net/site_config.h"

namespace quillon::commands {

namespace {

const char* diagnostic_name(PlatformKind k) {
  switch (k) {
    case PlatformKind::Windows10: return "Windows10";
    case PlatformKind::Windows11: return "Windows11";
    case PlatformKind::Unknown: break;
  }
  return "Unknown";
}

const char* display_text(PlatformKind k) {
  switch (k) {
    case PlatformKind::Windows10: return "Windows 10";
    case PlatformKind::Windows11: return "Windows 11";
    case PlatformKind::Unknown: break;
  }
  return "Unknown";
}

}  // namespace

PlatformKind platform_kind() {
  static std::once_flag once;
  std::call_once(once,
                 [] { core::print_out("[Platform] Windows version detected: {}", diagnostic_name(PlatformKind::Unknown)); });
  return PlatformKind::Unknown;
}

JsonText get_app_info() {
  PlatformKind kind = platform_kind();
  JsonText out;
  core::JsonWriter w(out.text, false);
  w.begin_object();
  w.member("version", context::kVersion);
  w.member("architecture", "64-bit");
  w.member("platform", display_text(kind));
  w.key("windows_build");
  w.null();  // no build number outside Windows
  w.member("is_windows_11", kind == PlatformKind::Windows11);
  // The maker's site (site.json), for the pages' links to it.
  w.member("siteUrl", net::site_url());
  w.end_object();
  return out;
}

std::string build_variant() { return "clean"; }

std::string sidecar_status() { return "off (non-windows)"; }

core::Status open_third_party_notices() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  std::filesystem::path file = dir / "Zorva-Quillon-THIRD-PARTY-NOTICES.txt";
  if (auto w = core::env().write_file_atomic(file, third_party_notices()); !w) return core::err("Write notices: " + w.error());
  if (auto o = platform::macos::open_with_system(file.string()); !o) return core::err("Open notices: " + o.error());
  return {};
}

core::Status open_data_folder(const std::string& path) {
  if (!std::filesystem::path(path).is_absolute()) return core::err("Not an absolute folder path: " + path);
  if (auto o = platform::macos::open_with_system(path); !o) return core::err("Failed to open the folder: " + o.error());
  return {};
}

}  // namespace quillon::commands
