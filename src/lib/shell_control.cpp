#include "lib/shell_control.h"

#include <chrono>
#include <future>

#include <nlohmann/json.hpp>

#include "platform/host/control_server.h"
#include "shell/app.h"
#include "shell/tray.h"
#include "shell/windows.h"
#include "windows/window_access.h"

namespace quillon::lib {

namespace {
using nlohmann::json;
using platform::host::ControlRequest;
using platform::host::ControlResponse;

// A tray click waits at most this long for the main thread to run it.
constexpr std::chrono::seconds kTrayClickWait{10};
}  // namespace

json windows_state(const shell::App& app) {
  json out = json::array();
  for (const auto& w : shell::windows_list()) {
    // The page's address without the secret; a test adds the fragment itself.
    // The frame in points: the shell's displays have a scale factor of 1.
    const auto f = w->frame();
    out.push_back(json{{"label", w->label()},
                       {"number", w->number()},
                       {"url", app.base_url() + w->page_path()},
                       {"visible", w->visible()},
                       {"focused", w->focused()},
                       {"frame", {{"x", f.x}, {"y", f.y}, {"width", f.width}, {"height", f.height}}},
                       {"onTop", w->always_on_top()},
                       {"clickThrough", w->click_through()}});
  }
  return out;
}

json tray_state() {
  auto t = shell::tray_active();
  if (!t) return nullptr;
  json items = json::array();
  for (const auto& i : t->items())
    items.push_back(json{{"id", i->id()}, {"text", i->text()}, {"checked", i->checked()}, {"enabled", i->enabled()}});
  return json{{"tooltip", t->tooltip()}, {"items", items}};
}

void register_shell_control(shell::App& app) {
  shell::App* a = &app;
  platform::host::control_state_contributor("windows", [a](json& state) { state["windows"] = windows_state(*a); });
  platform::host::control_state_contributor("tray", [](json& state) { state["tray"] = tray_state(); });

  platform::host::control_route("POST", "/tray", [a](const ControlRequest& r) {
    json body = r.json();
    if (!body.is_object() || !body.contains("item") || !body["item"].is_string())
      return ControlResponse{400, json{{"error", "item must be a string"}}};
    std::string item = body["item"].get<std::string>();
    auto tray = shell::tray_active();
    if (!tray) return ControlResponse{404, json{{"error", "no tray"}}};
    auto done = std::make_shared<std::promise<bool>>();
    auto fut = done->get_future();
    a->run_on_main_thread([tray, item, done] { done->set_value(tray->activate(item)); });
    if (fut.wait_for(kTrayClickWait) != std::future_status::ready)
      return ControlResponse{504, json{{"error", "the main thread did not run the click"}}};
    if (!fut.get()) return ControlResponse{404, json{{"error", "no enabled tray item: " + item}}};
    return ControlResponse{200, tray_state()};
  });

  platform::host::control_route("POST", "/windows/ensure-ready", [a](const ControlRequest& r) {
    json body = r.json();
    if (!body.is_object() || !body.contains("label") || !body["label"].is_string())
      return ControlResponse{400, json{{"error", "label must be a string"}}};
    std::string label = body["label"].get<std::string>();
    auto out = windows::window_ensure_ready_outcome(*a, label);
    if (!out) return ControlResponse{400, json{{"error", out.error()}}};
    return ControlResponse{200, json{{"label", label}, {"ready", out->ready}}};
  });
}

}  // namespace quillon::lib
