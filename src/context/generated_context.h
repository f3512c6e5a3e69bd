// The application context: everything fixed at build time that the shell needs
// before it starts (identity, the one declared window, build and bundle
// settings, the updater's plugin settings, package information, the default
// window icon, the global page scripts). Assembled once by
// generated_context_build on a dedicated 8 MiB thread, read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::context {

inline constexpr const char* kProductName = "Zorva Quillon";
inline constexpr const char* kVersion = "1.0.4";
inline constexpr const char* kIdentifier = "com.zorva.quillon";
inline constexpr const char* kUpdateManifestPath = "/storage/v1/object/public/updates/latest-macos.json";

// A window declared in the configuration (the shell creates it at start-up).
struct WindowConfig {
  std::string label;
  std::string url;  // page of the embedded front end, relative to its root
  std::string title;
  double width = 800;
  double height = 600;
  bool resizable = true;
  bool focus = true;
  bool transparent = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool accept_first_mouse = false;
  bool shadow = true;
  bool create = true;
};

struct DevUrl {
  std::string scheme, host, path;
  uint16_t port = 0;
};

struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
};

struct PackageInfo {
  std::string name, authors, description, package_name;
  SemVer version;
};

struct BundleSettings {
  std::vector<std::string> icons;
  std::string macos_minimum_system_version;
  std::string ios_minimum_system_version;
};

struct GeneratedContext {
  std::string product_name, version, identifier;
  std::vector<WindowConfig> windows;
  DevUrl dev_url;
  std::string frontend_dist;
  BundleSettings bundle;
  nlohmann::json plugins;  // {"updater": {endpoints, pubkey, windows: {installMode}}}
  PackageInfo package;
  std::vector<uint8_t> default_icon;  // 32x32 RGBA, rows from the top
  bool global_script_interface = true;
  std::vector<std::string> global_scripts;
};

// Parses a semantic version ("1.0.4", "2.1.0-beta.1+x"). False on bad text.
bool parse_semver(const std::string& text, SemVer& out);
bool parse_dev_url(const std::string& text, DevUrl& out);

// The constant texts the assembly parses.
struct ContextConstants {
  std::string version = kVersion;
  std::string dev_url = "http://localhost:1420/";
};

// Assembles the context from `constants`; the failure names the text that
// does not parse ("invalid version text", "invalid development server
// address"). The run routine calls it on its 8 MiB thread and ends the
// process with status 101 on a failure. Runs on the caller's thread.
core::Result<GeneratedContext> generated_context_assemble(const ContextConstants& constants = {});

// The context from the built-in constants; a failure means a broken build and
// is fatal (panic). For callers that hand it straight to a shell (tests).
GeneratedContext generated_context_build();

}  // namespace quillon::context
