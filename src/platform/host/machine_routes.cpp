#include "platform/host/machine_routes.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/host/app_folders.h"
#include "platform/host/computer_name.h"
#include "platform/host/control_server.h"
#include "platform/host/osascript_tool.h"

namespace quillon::platform::host {

nlohmann::json host_route_apply(const nlohmann::json& body, int& status) {
  status = 200;
  if (!body.is_object()) {
    status = 400;
    return {{"error", "expected an object"}};
  }
  auto name = body.find("computerName");
  if (name != body.end() && !name->is_string()) {
    status = 400;
    return {{"error", "computerName must be a string"}};
  }
  auto folders = body.find("appFolders");
  if (folders != body.end()) {
    bool texts = folders->is_array();
    if (texts)
      for (const auto& f : *folders) texts = texts && f.is_string();
    if (!texts) {
      status = 400;
      return {{"error", "appFolders must be a list of paths"}};
    }
  }
  if (name != body.end()) set_computer_name(name->get<std::string>());
  if (folders != body.end()) set_app_folders(folders->get<std::vector<std::string>>());
  return {{"computerName", computer_name()}};
}

void register_machine_control_routes() {
  static std::once_flag once;
  std::call_once(once, [] {
    control_route("POST", "/host", [](const ControlRequest& req) {
      int status = 200;
      nlohmann::json body = host_route_apply(req.json(), status);
      return ControlResponse{status, body};
    });
    // The simulated Finder's selection: {selection: [path]}.
    control_route("POST", "/finder", [](const ControlRequest& req) {
      const nlohmann::json body = req.json();
      if (!body.is_object() || !body.contains("selection") || !body["selection"].is_array())
        return ControlResponse{400, {{"error", "selection (a list of paths) is required"}}};
      std::vector<std::string> paths;
      for (const auto& p : body["selection"]) {
        if (!p.is_string() || p.get<std::string>().empty())
          return ControlResponse{400, {{"error", "each path must be a non-empty text"}}};
        paths.push_back(p.get<std::string>());
      }
      finder_selection_set(paths);
      return ControlResponse{200, {{"selection", paths}}};
    });
  });
}

}  // namespace quillon::platform::host
