#include "platform/host/desktop_routes.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/host/control_server.h"
#include "platform/host/open_tool.h"
#include "platform/host/pasteboard.h"
#include "platform/host/permissions.h"
#include "platform/host/sim_desktop.h"

namespace quillon::platform::host {

nlohmann::json permissions_route_apply(const nlohmann::json& body, int& status) {
  status = 200;
  if (!body.is_object()) {
    status = 400;
    return {{"error", "expected an object"}};
  }
  struct Member {
    const char* key;
    void (Permissions::*set)(bool);
  };
  static constexpr Member kMembers[] = {{"accessibility", &Permissions::set_accessibility},
                                        {"listenEvent", &Permissions::set_listen_event},
                                        {"secureInput", &Permissions::set_secure_input}};
  // Check every member before changing anything, so a bad request changes nothing.
  for (const Member& m : kMembers) {
    auto it = body.find(m.key);
    if (it != body.end() && !it->is_boolean()) {
      status = 400;
      return {{"error", std::string(m.key) + " must be a boolean"}};
    }
  }
  Permissions& p = permissions_host();
  for (const Member& m : kMembers) {
    auto it = body.find(m.key);
    if (it != body.end()) (p.*m.set)(it->get<bool>());
  }
  PermissionState s = p.state();
  return {{"accessibility", s.accessibility}, {"listenEvent", s.listen_event}, {"secureInput", s.secure_input}};
}

nlohmann::json pasteboard_state() {
  const Pasteboard& pb = general_pasteboard_host();
  auto text = pb.string_for_type(uti::kPlainText);
  return {{"changeCount", pb.change_count()},
          {"types", pb.types()},
          {"text", text ? nlohmann::json(*text) : nlohmann::json(nullptr)}};
}

nlohmann::json pasteboard_route_apply(const nlohmann::json& body, int& status) {
  status = 200;
  static constexpr std::pair<const char*, std::string_view> kTypes[] = {
      {"text", uti::kPlainText}, {"html", uti::kHtml}, {"rtf", uti::kRtf}};
  if (!body.is_object()) {
    status = 400;
    return {{"error", "expected an object"}};
  }
  for (const auto& [key, type] : kTypes) {
    auto it = body.find(key);
    if (it != body.end() && !it->is_string() && !it->is_null()) {
      status = 400;
      return {{"error", std::string(key) + " must be a string"}};
    }
  }
  // One item carrying every flavour given, as an application's copy makes it.
  HostPasteboardItem item;
  for (const auto& [key, type] : kTypes) {
    auto it = body.find(key);
    if (it != body.end() && it->is_string()) {
      const std::string& v = it->get_ref<const std::string&>();
      item.set(type, Bytes(v.begin(), v.end()));
    }
  }
  Pasteboard& pb = general_pasteboard_host();
  if (item.entries.empty()) pb.third_party_copy({});
  else pb.third_party_copy({std::move(item)});
  return pasteboard_state();
}

nlohmann::json opened_state() {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& r : opened_records()) out.push_back({{"tool", r.tool}, {"argv", r.argv}});
  return out;
}

void register_desktop_control_routes() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The model's permissions and pasteboard.
    control_route("POST", "/permissions", sim_desktop_only([](const ControlRequest& req) {
                    int status = 200;
                    nlohmann::json body = permissions_route_apply(req.json(), status);
                    return ControlResponse{status, body};
                  }));
    control_route("POST", "/pasteboard", sim_desktop_only([](const ControlRequest& req) {
                    int status = 200;
                    nlohmann::json body = pasteboard_route_apply(req.json(), status);
                    return ControlResponse{status, body};
                  }));
    control_state_contributor("pasteboard", sim_desktop_state([](nlohmann::json& state) {
                                state["pasteboard"] = pasteboard_state();
                              }));
    control_state_contributor("opened", [](nlohmann::json& state) { state["opened"] = opened_state(); });
  });
}

}  // namespace quillon::platform::host
