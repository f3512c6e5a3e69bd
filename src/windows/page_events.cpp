#include "windows/page_events.h"

#include <mutex>

#include "shell/hooks.h"

namespace quillon::windows {

namespace {
std::mutex& sink_mu() {
  static std::mutex* m = new std::mutex();
  return *m;
}
PageEventSink& sink() {
  static PageEventSink* s = new PageEventSink();
  return *s;
}
}  // namespace

void page_event_sink_install(PageEventSink s) {
  std::lock_guard g(sink_mu());
  sink() = std::move(s);
}

void emit_to_pages(const std::string& event, const nlohmann::json& payload) {
  PageEventSink s;
  {
    std::lock_guard g(sink_mu());
    s = sink();
  }
  if (s) {
    s(std::nullopt, event, payload);
    return;
  }
  shell::page_emit(event, payload);
}

}  // namespace quillon::windows
