// Events and hook calls from the window features to the pages. They go
// through the shell's page channel (shell/hooks.h); a test installs its own
// sink to see what was sent. Any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quillon::windows {

// target: a window label, or none for every window.
using PageEventSink =
    std::function<void(const std::optional<std::string>& target, const std::string& event, const nlohmann::json& payload)>;

// Replaces the sink (none restores the page channel).
void page_event_sink_install(PageEventSink sink);

void emit_to_pages(const std::string& event, const nlohmann::json& payload);

}  // namespace quillon::windows
