#include "shell/plugins.h"

#include <atomic>
#include <set>
#include <string_view>

#include "context/permission_set.h"
#include "core/thread.h"
#include "platform/host/open_tool.h"
#include "shell/app.h"
#include "shell/plugin_dialog.h"
#include "shell/windows.h"

#include "shell/ipc.h"
#include "shell/shell_threads.h"

namespace quillon::shell {

namespace {

using nlohmann::json;

InvokeReply ok(const json& v) { return InvokeReply{true, v.dump()}; }
InvokeReply fail(const std::string& text) { return InvokeReply{false, json(text).dump()}; }

std::atomic<uint64_t>& listen_ids() {
  static auto* n = new std::atomic<uint64_t>(0);
  return *n;
}

std::optional<std::string> string_arg(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// emit_to's target: a label, or {label} / {kind, label} as page libraries send it.
std::optional<std::string> target_label(const json& args) {
  auto it = args.find("target");
  if (it == args.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_object()) {
    if (auto l = it->find("label"); l != it->end() && l->is_string()) return l->get<std::string>();
  }
  return std::nullopt;
}

// {x, y} or {Physical: {x, y}} / {Logical: {x, y}} (scale factor 1).
std::optional<std::pair<double, double>> pair_arg(const json& args, const char* a, const char* b) {
  const json* v = &args;
  if (auto it = args.find("value"); it != args.end()) v = &*it;
  for (const char* wrap : {"Physical", "Logical"}) {
    if (auto it = v->find(wrap); it != v->end()) {
      v = &*it;
      break;
    }
  }
  if (!v->is_object()) return std::nullopt;
  auto ia = v->find(a), ib = v->find(b);
  if (ia == v->end() || ib == v->end() || !ia->is_number() || !ib->is_number()) return std::nullopt;
  return std::pair{ia->get<double>(), ib->get<double>()};
}

json monitor_json() {
  return json{{"name", "Display 1"},
              {"position", {{"x", 0}, {"y", 0}}},
              {"size", {{"width", kDesktopWidth}, {"height", kDesktopHeight}}},
              {"scaleFactor", 1.0}};
}

InvokeReply event_command(const std::string& cmd, const Invocation& inv, const json& args,
                          const PageEventDelivery& deliver) {
  if (cmd == "emit" || cmd == "emit_to") {
    auto event = string_arg(args, "event");
    if (!event || event->empty()) return fail("invalid args `event` for command `" + cmd + "`");
    // The payload travels on with the members in the page's own order.
    nlohmann::ordered_json payload = nullptr;
    if (args.contains("payload")) payload = nlohmann::ordered_json::parse(inv.body)["payload"];
    std::optional<std::string> target;
    if (cmd == "emit_to") {
      target = target_label(args);
      if (!target) return fail("invalid args `target` for command `emit_to`");
    }
    if (deliver) deliver(inv.window_label, *event, payload, target);
    return ok(nullptr);
  }
  if (cmd == "listen") {
    if (!string_arg(args, "event")) return fail("invalid args `event` for command `listen`");
    return ok(++listen_ids());
  }
  if (cmd == "unlisten") return ok(nullptr);
  return fail("Command " + inv.command + " is not available");
}

InvokeReply window_command(const std::string& cmd, const Invocation& inv, const json& args) {
  if (cmd == "get_all_windows") {
    json labels = json::array();
    for (const auto& w : windows_list()) labels.push_back(w->label());
    return ok(labels);
  }
  if (cmd == "available_monitors") return ok(json::array({monitor_json()}));
  if (cmd == "current_monitor" || cmd == "primary_monitor" || cmd == "monitor_from_point") return ok(monitor_json());
  if (cmd == "scale_factor") return ok(1.0);
  // Every other command acts on the calling page's own window.
  auto w = window_find(inv.window_label);
  if (!w) return fail("window not found: " + inv.window_label);
  auto f = w->frame();
  if (cmd == "hide") return w->hide(), ok(nullptr);
  if (cmd == "show") return w->show(), ok(nullptr);
  if (cmd == "set_focus") return w->set_focus(), ok(nullptr);
  if (cmd == "minimize") return w->minimize(), ok(nullptr);
  if (cmd == "unminimize") return w->unminimize(), ok(nullptr);
  if (cmd == "center") return w->set_position((kDesktopWidth - f.width) / 2, (kDesktopHeight - f.height) / 2), ok(nullptr);
  if (cmd == "start_dragging" || cmd == "internal_toggle_maximize") return ok(nullptr);
  if (cmd == "set_position") {
    auto p = pair_arg(args, "x", "y");
    if (!p) return fail("invalid args `value` for command `set_position`");
    w->set_position(static_cast<int32_t>(p->first), static_cast<int32_t>(p->second));
    return ok(nullptr);
  }
  if (cmd == "set_size") {
    auto p = pair_arg(args, "width", "height");
    if (!p) return fail("invalid args `value` for command `set_size`");
    w->set_size(static_cast<int32_t>(p->first), static_cast<int32_t>(p->second));
    return ok(nullptr);
  }
  if (cmd == "outer_position" || cmd == "inner_position") return ok(json{{"x", f.x}, {"y", f.y}});
  if (cmd == "outer_size" || cmd == "inner_size") return ok(json{{"width", f.width}, {"height", f.height}});
  if (cmd == "is_visible") return ok(w->visible());
  if (cmd == "is_focused") return ok(w->focused());
  if (cmd == "is_minimized") return ok(w->minimized());
  if (cmd == "is_always_on_top") return ok(w->always_on_top());
  if (cmd == "is_maximized" || cmd == "is_fullscreen") return ok(w->spec().maximized && cmd == "is_maximized");
  if (cmd == "is_decorated") return ok(w->spec().decorations);
  if (cmd == "is_resizable" || cmd == "is_maximizable") return ok(w->spec().resizable);
  if (cmd == "is_minimizable" || cmd == "is_closable" || cmd == "is_enabled") return ok(true);
  if (cmd == "title") return ok(w->spec().title);
  if (cmd == "theme") return ok(nullptr);
  return fail("Command " + inv.command + " is not available");
}

InvokeReply app_command(App& app, const std::string& cmd, const Invocation& inv) {
  const auto& ctx = app.context();
  if (cmd == "version" || cmd == "shell_version") return ok(ctx.version);
  if (cmd == "name") return ok(ctx.product_name);
  if (cmd == "identifier") return ok(ctx.identifier);
  if (cmd == "bundle_type") return ok(nullptr);
  if (cmd == "supports_multiple_windows") return ok(true);
  if (cmd == "register_listener" || cmd == "remove_listener") return ok(nullptr);
  return fail("Command " + inv.command + " is not available");
}

InvokeReply shell_command(const std::string& cmd, const Invocation& inv, const json& args) {
  if (cmd != "open") return fail("Command " + inv.command + " is not available");
  auto path = string_arg(args, "path");
  if (!path) return fail("invalid args `path` for command `open`");
  // Only web, mail and telephone addresses: a page never starts a program or
  // opens a file through this command.
  if (!shell_open_allowed(*path))
    return fail("Only http, https, mailto and tel addresses may be opened: " + *path);
  if (auto started = platform::host::open_tool_start({*path}); !started) return fail(started.error());
  return ok(nullptr);
}

InvokeReply process_command(const PluginServices& services, const std::string& cmd, const Invocation& inv) {
  if (cmd != "restart" || !services.restart) return fail("Command " + inv.command + " is not available");
  if (auto s = services.restart(); !s) return fail(s.error());
  return ok(nullptr);
}

std::optional<uint64_t> rid_arg(const json& args) {
  auto it = args.find("rid");
  if (it == args.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<uint64_t>();
}

// The check, download and install steps block on the network: they run on a
// thread of their own and answer from there.
void updater_command(const PluginServices& services, const std::string& cmd, const Invocation& inv, const json& args,
                     InvokeResponder respond) {
  static const std::set<std::string> kCommands{"check", "download", "install", "download_and_install"};
  if (!services.updater || !kCommands.count(cmd)) return respond(fail("Command " + inv.command + " is not available"));
  std::optional<uint64_t> rid;
  if (cmd != "check") {
    rid = rid_arg(args);
    if (!rid) return respond(fail("invalid args `rid` for command `" + cmd + "`"));
  }
  // Progress goes to the calling page under the id it chose.
  json channel = args.contains("onEvent") ? args["onEvent"] : json(nullptr);
  std::string label = inv.window_label;
  auto updater = services.updater;
  auto emit_to = services.emit_to;
  UpdateProgress progress = [emit_to, label, channel](const std::string& event, const json& data) {
    if (emit_to)
      emit_to(label, kUpdaterProgressEvent, nlohmann::ordered_json{{"id", channel}, {"event", event}, {"data", data}});
  };
  auto started = shell_threads().spawn_named("updater", [cmd, rid, updater, progress, respond] {
    if (cmd == "check") {
      auto r = updater->check();
      if (!r) return respond(fail(r.error()));
      return respond(ok(*r ? update_metadata_json(**r) : json(nullptr)));
    }
    if (cmd == "download" || cmd == "download_and_install") {
      auto d = updater->download(*rid, progress);
      if (!d) return respond(fail(d.error()));
      if (cmd == "download") return respond(ok(nullptr));
    }
    auto installed = updater->install(*rid);
    if (!installed) return respond(fail(installed.error()));
    respond(ok(nullptr));
  });
  if (!started) respond(fail("the updater could not start: " + started.error()));
}

}  // namespace

bool shell_open_allowed(std::string_view target) {
  for (std::string_view scheme : {"https://", "http://", "mailto:", "tel:"}) {
    if (target.size() > scheme.size() && target.substr(0, scheme.size()) == scheme) {
      // No white space or control characters anywhere in the address.
      for (unsigned char c : target)
        if (c <= 0x20 || c == 0x7f) return false;
      return true;
    }
  }
  return false;
}

void plugin_dispatch(App& app, const PluginServices& services, const Invocation& inv, InvokeResponder respond,
                     const PageEventDelivery& deliver) {
  if (auto refused = context::permission_check(context::permission_set(), inv.command, inv.window_label, true))
    return respond(fail(*refused));
  // "plugin:<plugin>|<command>"
  const std::string rest = inv.command.substr(std::string("plugin:").size());
  const auto bar = rest.find('|');
  if (bar == std::string::npos) return respond(fail("Command " + inv.command + " not allowed by ACL"));
  const std::string plugin = rest.substr(0, bar), cmd = rest.substr(bar + 1);
  json args = json::object();
  if (!inv.raw && !inv.body.empty()) {
    args = json::parse(inv.body, nullptr, false);
    if (args.is_discarded() || !args.is_object()) return respond(fail("invalid args for command `" + cmd + "`"));
  }
  if (plugin == "event") return respond(event_command(cmd, inv, args, deliver));
  if (plugin == "window") return respond(window_command(cmd, inv, args));
  if (plugin == "app") return respond(app_command(app, cmd, inv));
  if (plugin == "shell") return respond(shell_command(cmd, inv, args));
  if (plugin == "process") return respond(process_command(services, cmd, inv));
  if (plugin == "dialog") return dialog_plugin_command(cmd, inv, args, std::move(respond));
  if (plugin == "updater") return updater_command(services, cmd, inv, args, std::move(respond));
  respond(fail("Command " + inv.command + " is not available"));
}

InvokeReply plugin_invoke(App& app, const Invocation& inv, const PageEventDelivery& deliver,
                          const PluginServices& services) {
  std::optional<InvokeReply> reply;
  plugin_dispatch(app, services, inv, [&reply](InvokeReply r) { reply = std::move(r); }, deliver);
  if (!reply) return fail("Command " + inv.command + " answers later; use plugin_dispatch");
  return *reply;
}

void plugins_install(App& app, PluginServices services) {
  App* a = &app;
  auto shared = std::make_shared<const PluginServices>(std::move(services));
  set_plugin_invoke_handler([a, shared](Invocation inv, InvokeResponder respond) {
    plugin_dispatch(*a, *shared, inv, std::move(respond),
                    [](const std::string& from, const std::string& event, const nlohmann::ordered_json& payload,
                       const std::optional<std::string>& target) { deliver_page_event(from, event, payload, target); });
  });
}

}  // namespace quillon::shell
