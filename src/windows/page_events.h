// Events from the window features to the pages, through the page channel
// connected with the window parts (windows_parts.h); a test connects its own
// sink to see what was sent. Any thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace quillon::windows {

// To every window.
void emit_to_pages(const std::string& event, const nlohmann::json& payload);
// To every window, keeping the payload's member order.
void emit_ordered_to_pages(const std::string& event, const nlohmann::ordered_json& payload);
// To the window with that label only.
void emit_to_window(const std::string& label, const std::string& event, const nlohmann::json& payload);

}  // namespace quillon::windows
