#include "shell/hooks.h"

#include "shell/ipc_events.h"

namespace quillon::shell {

void hook_call(const std::string& label, const std::string& function, const nlohmann::json& args) {
  nlohmann::json a = args.is_array() ? args : nlohmann::json::array({args});
  page_send(label, nlohmann::json{{"kind", "hook"}, {"name", function}, {"args", std::move(a)}});
}

void page_emit(const std::string& event, const nlohmann::json& payload) { emit(event, payload); }

void page_emit_to(const std::string& label, const std::string& event, const nlohmann::json& payload) {
  emit_to(label, event, payload);
}

}  // namespace quillon::shell
