// Bodies of the small application commands that belong to the command
// interface itself: the application's version and platform, the build
// variant, the sidecar status and the licence notices. Any thread.
#pragma once

#include "core/result.h"

#include <string>

#include "commands/reply_json.h"

namespace quillon::commands {

// The platform kind, determined once per process. This build never runs on
// Windows, so it is always Unknown; the first use prints
// "[Platform] Windows version detected: Unknown" on standard output.
enum class PlatformKind : uint8_t { Windows10, Windows11, Unknown };
PlatformKind platform_kind();

// `get_app_info`: {version, architecture, platform, windows_build,
// is_windows_11, siteUrl}, in this order (siteUrl: the maker's site, whose
// pages the main window links to).
JsonText get_app_info();
// `get_build_variant`: always "clean".
std::string build_variant();
// `sidecar_status`: "off (non-windows)".
std::string sidecar_status();
// `get_third_party_notices`: the built-in notices text.
const std::string& third_party_notices();
// `open_third_party_notices`: writes the notices to
// "Zorva-Quillon-THIRD-PARTY-NOTICES.txt" in the temporary folder (the
// program has no resource folder) and opens that file.
core::Status open_third_party_notices();
// `open_data_folder`: opens the folder at `path` in the file browser through
// the system's open tool, without waiting for it. A path that is not
// absolute (it could read as an option of the tool) is refused, and a tool
// that cannot be started is the error.
core::Status open_data_folder(const std::string& path);

}  // namespace quillon::commands
