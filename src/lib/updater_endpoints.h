// Where the self-update service looks for the update manifest: when
// backend.json names a backend, its manifest
// ("<url>/storage/v1/object/public/updates/latest-macos.json") comes first,
// then the endpoints of the application configuration. The update check
// command already fetches the backend's manifest (net/update_check.h); the
// shell's self-update service takes its endpoint list from here when it is
// built (the "updater" shell plugin answers "not available" until then).
// Any thread.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/backend_config.h"

namespace quillon::lib {

// `configured`: the updater plugin's "endpoints" array of the application
// configuration (anything else counts as none). An address is listed once.
std::vector<std::string> updater_endpoints(const net::BackendConfig& backend, const nlohmann::json& configured);

}  // namespace quillon::lib
