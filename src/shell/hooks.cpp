#include "shell/hooks.h"

#include "shell/ipc_events.h"

namespace quillon::shell {

void hook_call(const std::string& label, const std::string& function, const nlohmann::ordered_json& args) {
  nlohmann::ordered_json a = args.is_array() ? args : nlohmann::ordered_json::array({args});
  page_send(label, nlohmann::ordered_json{{"kind", "hook"}, {"name", function}, {"args", std::move(a)}});
}

void page_emit(const std::string& event, const nlohmann::ordered_json& payload) { emit(event, payload); }

void page_emit_to(const std::string& label, const std::string& event, const nlohmann::ordered_json& payload) {
  emit_to(label, event, payload);
}

}  // namespace quillon::shell
