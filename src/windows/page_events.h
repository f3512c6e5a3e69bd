// Events from the window features to the pages, through the page channel
// connected with the window parts (windows_parts.h); a test connects its own
// sink to see what was sent. Any thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace quillon::windows {

// Payloads keep the member order given.
// To every window.
void emit_to_pages(const std::string& event, const nlohmann::ordered_json& payload);
// The earlier name of emit_to_pages.
void emit_ordered_to_pages(const std::string& event, const nlohmann::ordered_json& payload);
// To the window with that label only.
void emit_to_window(const std::string& label, const std::string& event, const nlohmann::ordered_json& payload);

}  // namespace quillon::windows
