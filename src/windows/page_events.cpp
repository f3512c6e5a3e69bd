#include "windows/page_events.h"

#include "windows/windows_parts.h"

namespace quillon::windows {

void emit_to_pages(const std::string& event, const nlohmann::json& payload) {
  if (auto sink = windows_parts().page_events) sink(std::nullopt, event, payload);
}

void emit_ordered_to_pages(const std::string& event, const nlohmann::ordered_json& payload) {
  const WindowsParts parts = windows_parts();
  if (parts.page_events_ordered) parts.page_events_ordered(event, payload);
  else if (parts.page_events) parts.page_events(std::nullopt, event, nlohmann::json::parse(payload.dump()));
}

void emit_to_window(const std::string& label, const std::string& event, const nlohmann::json& payload) {
  if (auto sink = windows_parts().page_events) sink(label, event, payload);
}

}  // namespace quillon::windows
