#include "platform/host/dialog_routes.h"

#include <atomic>

#include <nlohmann/json.hpp>

#include "platform/host/control_server.h"
#include "platform/host/dialogs.h"

namespace quillon::platform::host {

namespace {

nlohmann::json dialog_json(const PendingDialog& d) {
  return {{"id", d.id}, {"kind", dialog_kind_name(d.kind)}, {"title", d.title}};
}

nlohmann::json error(int& status, int code, const char* text) {
  status = code;
  return {{"error", text}};
}

}  // namespace

nlohmann::json dialogs_state() {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& d : dialogs_host().pending()) out.push_back(dialog_json(d));
  return out;
}

nlohmann::json dialog_route_answer(const nlohmann::json& body, int& status) {
  if (!body.is_object()) return error(status, 400, "the body must be an object");
  auto paths = body.find("paths");
  if (paths == body.end()) return error(status, 400, "paths must be given: a list of paths, or null");
  DialogAnswer answer;
  if (!paths->is_null()) {
    if (!paths->is_array()) return error(status, 400, "paths must be a list of strings or null");
    std::vector<std::string> list;
    for (const auto& p : *paths) {
      if (!p.is_string()) return error(status, 400, "paths must be a list of strings or null");
      list.push_back(p.get<std::string>());
    }
    answer.paths = std::move(list);
  }
  if (auto b = body.find("button"); b != body.end() && !b->is_null()) {
    if (!b->is_string()) return error(status, 400, "button must be a string");
    answer.button = b->get<std::string>();
  }
  auto answered = dialogs_host().answer_oldest(answer);
  if (!answered) return error(status, 409, "no dialog is waiting");
  status = 200;
  return dialog_json(*answered);
}

void register_dialog_control_routes() {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  control_state_contributor("dialogs", [](nlohmann::json& state) { state["dialogs"] = dialogs_state(); });
  control_route("POST", "/dialog", [](const ControlRequest& r) {
    int status = 200;
    auto body = dialog_route_answer(r.json(), status);
    return ControlResponse{status, std::move(body)};
  });
}

}  // namespace quillon::platform::host
