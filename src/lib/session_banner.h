// The session banner: what this launch runs on and the state it starts in,
// written once per launch. Two pieces, both written by the start-up routine:
//   - the start line on standard output, early in start-up:
//       "[Startup] Running on Linux <release>, build: None"
//   - the banner, a block of INFO lines with target "session" in the session
//     log, after the account session has been restored.
// The e-mail address never reaches the log: only an eight-digit hash of it.
//
// The banner's inputs come from other subsystems through call points that
// start-up installs with session_banner_set_sources (the display list, the
// account status, the current settings). A source not installed counts as
// its failure: 0 monitors, signed out, no features line.
//
// Main thread (start-up); the OS probe may be asked from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/settings.h"

namespace quillon::lib {

// The short revision of the source tree the program was built from
// ("unknown" when it was built outside a git checkout).
const char* source_revision();
inline constexpr const char* kBuildVariant = "clean";
inline constexpr const char* kArchitecture = "x86_64";

// The OS version probe: the name "Windows10", "Windows11" or "Unknown" and an
// optional build number; on this platform always "Unknown" and none. The
// process's first platform probe prints "[Platform] Windows version
// detected: <name>" (the same probe answers get_app_info).
struct OsVersion {
  std::string name;
  std::optional<uint32_t> build;
};
const OsVersion& windows_version_probe();
// "Some(<n>)" or "None".
std::string build_debug_text(const std::optional<uint32_t>& build);

// The system named by the start line: the kernel's name and release
// ("Linux 6.1.0-18-amd64"), or the probe's name where that is unknown.
std::string running_on_name();
// Prints the start line (step 3 of start-up): "[Startup] Running on <name>,
// build: None".
void startup_running_on_line();

struct BannerAccount {
  bool authenticated = false;
  bool offline = false;
  std::optional<std::string> email;
};

struct SessionBannerSources {
  // The number of displays; none when the list cannot be obtained.
  std::function<std::optional<size_t>()> display_count;
  // `auth_check_status`.
  std::function<BannerAccount()> account;
  // `settings_current`; none when the settings cannot be read.
  std::function<std::optional<settings::Settings>()> settings;
};
void session_banner_set_sources(SessionBannerSources sources);

struct BannerInputs {
  std::optional<size_t> display_count;
  BannerAccount account;
  std::optional<nlohmann::json> settings_value;  // settings_to_json_value of the current settings
  bool settings_readable = false;
  std::string locale;
};

// SipHash-1-3 (zero key) of the e-mail's bytes and 0xFF, low 32 bits, as
// eight lower-case hex digits.
std::string email_hash(std::string_view email);
// "features_on=..." from a settings value.
std::string features_line(const std::optional<nlohmann::json>& settings_value);
// The first preferred language ("en-US" form), "unknown" when none.
std::string preferred_locale();

std::vector<std::string> session_banner_lines(const BannerInputs& in);
// Writes the banner from the installed sources. Never fails.
void session_banner();

}  // namespace quillon::lib
