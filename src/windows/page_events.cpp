#include "windows/page_events.h"

#include "windows/windows_parts.h"

namespace quillon::windows {

void emit_to_pages(const std::string& event, const nlohmann::ordered_json& payload) {
  if (auto sink = windows_parts().page_events) sink(std::nullopt, event, payload);
}

void emit_ordered_to_pages(const std::string& event, const nlohmann::ordered_json& payload) {
  emit_to_pages(event, payload);
}

void emit_to_window(const std::string& label, const std::string& event, const nlohmann::ordered_json& payload) {
  if (auto sink = windows_parts().page_events) sink(label, event, payload);
}

}  // namespace quillon::windows
