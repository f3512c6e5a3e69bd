// The update check: fetches the published update manifest (through the proxy
// setting) and tells whether it names a newer version for this platform. It
// only answers; it downloads and installs nothing.
//
// The manifest is "<backend>/storage/v1/object/public/updates/latest-macos.json"
// on the backend of backend.json (the built-in backend without the file).
//
// check_update_with_proxy blocks for the request (at most 30 seconds); the
// command dispatcher runs it as an asynchronous task. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace quillon::net {

inline constexpr const char* kUpdatePlatformKey = "darwin-x86_64";

// The pieces of a version text that read as unsigned 32-bit decimal numbers.
std::vector<uint32_t> version_parts(std::string_view version);
// Compares the first three numbers (missing ones count as 0).
bool version_is_newer(std::string_view published, std::string_view current);

std::string update_manifest_url();

// Command body of `check_update_with_proxy`: the newer version's text, or
// none; or one of the error texts "Invalid proxy URL: ", "Failed to create
// HTTP client: ", "Failed to fetch update manifest: ", "Update check failed
// with status: ", "Failed to parse update manifest: " followed by the reason.
core::Result<std::optional<std::string>> check_update_with_proxy();

// The command's answer: the version as a JSON string, or null.
core::Result<nlohmann::json> check_update_with_proxy_reply();

// The same against an explicit manifest address and current version.
core::Result<std::optional<std::string>> update_check_run(const std::string& manifest_url,
                                                          std::string_view current_version);

}  // namespace quillon::net
