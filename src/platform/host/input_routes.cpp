#include "platform/host/input_routes.h"

#include <algorithm>
#include <mutex>

#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>

#include "clipboard/base64.h"
#include "core/clock.h"
#include "core/utf8.h"
#include "platform/host/apps.h"
#include "platform/host/focused_role.h"
#include "platform/host/displays.h"
#include "platform/host/event_source.h"
#include "platform/host/key_input.h"
#include "platform/host/keyboard_layout.h"
#include "platform/host/screen_images.h"
#include "platform/host/sim_desktop.h"

namespace quillon::platform::host {

namespace {

ControlResponse bad(const std::string& message) { return {400, {{"error", message}}}; }

// A steady-clock time as nanoseconds of the machine's monotonic clock, which
// every process reads alike: a driving test compares them with its own.
int64_t steady_ns(core::SteadyTime t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

nlohmann::json rect_json(const HostRect& r);
nlohmann::json caret_json(const AppSnapshot& a);

nlohmann::json app_json(const AppSnapshot& a) {
  nlohmann::json windows = nlohmann::json::array();
  for (const auto& w : a.windows) {
    windows.push_back({{"number", w.number},
                       {"title", w.title},
                       {"frame", rect_json(w.frame)},
                       {"minimized", w.minimized},
                       {"order", w.order}});
  }
  return {{"bundleId", a.bundle_id},
          {"name", a.name},
          {"pid", a.pid},
          {"text", a.text},
          {"selection", {a.selection_start, a.selection_end}},
          {"caret", caret_json(a)},
          {"windows", std::move(windows)},
          {"input", a.input}};
}

nlohmann::json rect_json(const HostRect& r) {
  return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}

// A rectangle as {x, y, width, height} or [x, y, width, height].
core::Result<HostRect> rect_from(const nlohmann::json& j, const char* what) {
  if (j.is_array() && j.size() == 4 && std::all_of(j.begin(), j.end(), [](auto& v) { return v.is_number(); })) {
    return HostRect{j[0].get<double>(), j[1].get<double>(), j[2].get<double>(), j[3].get<double>()};
  }
  if (j.is_object() && j.contains("x") && j.contains("y") && j.contains("width") && j.contains("height") &&
      j["x"].is_number() && j["y"].is_number() && j["width"].is_number() && j["height"].is_number()) {
    return HostRect{j["x"].get<double>(), j["y"].get<double>(), j["width"].get<double>(),
                    j["height"].get<double>()};
  }
  return core::err(std::string(what) + " must be {x, y, width, height}");
}

constexpr int kMaxElementDepth = 100;

// `[{role, frame, title?, enabled?, press?, children?: [...]}]`.
core::Result<std::vector<AppElementSpec>> elements_from(const nlohmann::json& j, int depth) {
  if (!j.is_array()) return core::err("elements must be a list");
  if (depth > kMaxElementDepth) return core::err("elements nest too deep");
  std::vector<AppElementSpec> out;
  for (const auto& e : j) {
    if (!e.is_object() || !e.contains("role") || !e["role"].is_string() || !e.contains("frame")) {
      return core::err("each element needs a role and a frame");
    }
    auto ef = rect_from(e["frame"], "element frame");
    if (!ef) return core::err(ef.error());
    AppElementSpec el{e["role"].get<std::string>(), *ef, {}, true};
    if (e.contains("title") && e["title"].is_string()) el.title = e["title"].get<std::string>();
    if (e.contains("enabled") && e["enabled"].is_boolean()) el.enabled = e["enabled"].get<bool>();
    if (e.contains("press") && e["press"].is_boolean()) el.pressable = e["press"].get<bool>();
    if (e.contains("children")) {
      auto kids = elements_from(e["children"], depth + 1);
      if (!kids) return core::err(kids.error());
      el.children = std::move(*kids);
    }
    out.push_back(std::move(el));
  }
  return out;
}

// `windows: [{title, frame, minimized?, elements?: [...]}]`.
core::Result<std::vector<AppWindowSpec>> windows_from(const nlohmann::json& j) {
  if (!j.is_array()) return core::err("windows must be a list");
  std::vector<AppWindowSpec> out;
  for (const auto& w : j) {
    if (!w.is_object() || !w.contains("frame")) return core::err("each window needs a frame");
    AppWindowSpec spec;
    if (w.contains("title")) {
      if (!w["title"].is_string()) return core::err("window title must be text");
      spec.title = w["title"].get<std::string>();
    }
    auto frame = rect_from(w["frame"], "window frame");
    if (!frame) return core::err(frame.error());
    spec.frame = *frame;
    if (w.contains("minimized")) {
      if (!w["minimized"].is_boolean()) return core::err("minimized must be true or false");
      spec.minimized = w["minimized"].get<bool>();
    }
    if (w.contains("elements")) {
      auto els = elements_from(w["elements"], 0);
      if (!els) return core::err(els.error());
      spec.elements = std::move(*els);
    }
    out.push_back(std::move(spec));
  }
  return out;
}

// `options: {ignoreCopy?, copyLineWhenEmpty?, axDelayMs?}`.
core::Result<AppOptions> options_from(const nlohmann::json& j) {
  if (!j.is_object()) return core::err("options must be an object");
  AppOptions o;
  for (auto [key, flag] : {std::pair{"ignoreCopy", &o.ignore_copy}, std::pair{"copyLineWhenEmpty", &o.copy_line_when_empty}}) {
    if (!j.contains(key)) continue;
    if (!j[key].is_boolean()) return core::err(std::string(key) + " must be true or false");
    *flag = j[key].get<bool>();
  }
  if (j.contains("axDelayMs")) {
    if (!j["axDelayMs"].is_number_integer() || j["axDelayMs"].get<int64_t>() < 0 ||
        j["axDelayMs"].get<int64_t>() > 60000) {
      return core::err("axDelayMs must be 0..60000");
    }
    o.ax_delay_ms = j["axDelayMs"].get<int>();
  }
  return o;
}

// One entry of `events` of POST /pointer.
core::Result<PointerAction> pointer_action_from(const nlohmann::json& j) {
  using Type = PointerAction::Type;
  if (!j.is_object()) return core::err("each event must be an object");
  static const std::map<std::string, Type> kTypes = {
      {"move", Type::Move}, {"down", Type::Down}, {"up", Type::Up}, {"click", Type::Click}, {"wheel", Type::Wheel}};
  if (!j.contains("type") || !j["type"].is_string() || !kTypes.count(j["type"].get<std::string>()))
    return core::err("type must be move, down, up, click or wheel");
  PointerAction a;
  a.type = kTypes.at(j["type"].get<std::string>());
  for (const char* axis : {"x", "y"}) {
    if (!j.contains(axis) || !j[axis].is_number() || !std::isfinite(j[axis].get<double>()))
      return core::err(std::string(axis) + " (a number of points) is required");
  }
  a.at = {j["x"].get<double>(), j["y"].get<double>()};
  if (j.contains("button")) {
    const auto& b = j["button"];
    if (b == "left") a.button = 0;
    else if (b == "right") a.button = 1;
    else if (b == "middle") a.button = 2;
    else if (b.is_number_unsigned() && b.get<uint64_t>() < kPointerButtons) a.button = b.get<uint32_t>();
    else return core::err("button must be left, right, middle or a button number below 32");
  }
  if (j.contains("clickCount")) {
    if (!j["clickCount"].is_number_integer() || j["clickCount"].get<int64_t>() < 1 || j["clickCount"].get<int64_t>() > 3)
      return core::err("clickCount must be 1, 2 or 3");
    a.click_count = j["clickCount"].get<int>();
  }
  if (j.contains("modifiers")) {
    if (!j["modifiers"].is_array()) return core::err("modifiers must be a list");
    for (const auto& m : j["modifiers"]) {
      static const std::set<std::string> kModifiers = {"cmd", "shift", "alt", "ctrl"};
      if (!m.is_string() || !kModifiers.count(m.get<std::string>()))
        return core::err("modifiers must be cmd, shift, alt or ctrl");
      a.modifiers.push_back(m.get<std::string>());
    }
  }
  for (auto [key, field] : {std::pair{"dx", &a.dx}, std::pair{"dy", &a.dy}}) {
    if (!j.contains(key)) continue;
    if (!j[key].is_number_integer() || j[key].get<int64_t>() < -1000 || j[key].get<int64_t>() > 1000)
      return core::err(std::string(key) + " must be a whole number of lines (-1000..1000)");
    *field = j[key].get<int32_t>();
  }
  if (j.contains("waitMs")) {
    if (!j["waitMs"].is_number_integer() || j["waitMs"].get<int64_t>() < 0 ||
        j["waitMs"].get<int64_t>() > kPointerWaitLimitMs)
      return core::err("waitMs must be 0.." + std::to_string(kPointerWaitLimitMs));
    a.wait_ms = j["waitMs"].get<int>();
  }
  return a;
}

// The caret of a field as its row and column on the field's grid.
nlohmann::json caret_json(const AppSnapshot& a) {
  auto text = core::utf8_to_u32(a.text);
  size_t end = std::min(a.selection_end, text.size());
  size_t line = 0, column = 0;
  for (size_t i = 0; i < end; ++i) {
    if (text[i] == U'\n') ++line, column = 0;
    else ++column;
  }
  return {{"line", line}, {"column", column}};
}

}  // namespace

ControlResponse handle_post_pointer(const ControlRequest& request) {
  auto j = request.json();
  if (!j.is_object() || !j.contains("events") || !j["events"].is_array()) return bad("events (a list) is required");
  std::vector<PointerAction> actions;
  for (const auto& e : j["events"]) {
    auto a = pointer_action_from(e);
    if (!a) return bad("event " + std::to_string(actions.size()) + ": " + a.error());
    actions.push_back(std::move(*a));
  }
  auto st = pointer_input_run(actions);
  if (!st) return bad(st.error());
  return {200, {{"ok", true}}};
}

void contribute_pointer(nlohmann::json& state) {
  Point p = hid_cursor_location();
  nlohmann::json buttons = nlohmann::json::array();
  for (uint32_t b = 0; b < kPointerButtons; ++b)
    if (event_source_button_state(EventSourceState::HIDSystem, b)) buttons.push_back(b);
  state["pointer"] = {{"x", p.x}, {"y", p.y}, {"buttons", std::move(buttons)}};
}

ControlResponse handle_post_apps(const ControlRequest& request) {
  auto j = request.json();
  if (!j.is_object() || !j.contains("bundleId") || !j["bundleId"].is_string()) {
    return bad("bundleId (text) is required");
  }
  AppLaunch launch;
  launch.bundle_id = j["bundleId"].get<std::string>();
  launch.name = j.value("name", launch.bundle_id);
  launch.text = j.value("text", std::string());
  launch.focus = j.value("focus", true);
  if (j.contains("windows")) {
    auto w = windows_from(j["windows"]);
    if (!w) return bad(w.error());
    launch.windows = std::move(*w);
  }
  if (j.contains("options")) {
    auto o = options_from(j["options"]);
    if (!o) return bad(o.error());
    launch.options = *o;
  }
  std::optional<std::string> focused_role;
  if (j.contains("focusedRole")) {
    if (!j["focusedRole"].is_string() || j["focusedRole"].get<std::string>().empty())
      return bad("focusedRole must be a non-empty text");
    focused_role = j["focusedRole"].get<std::string>();
  }
  if (j.contains("icon")) {
    auto png = j["icon"].is_string() ? clipboard::base64_decode(j["icon"].get<std::string>()) : std::nullopt;
    if (!png) return bad("icon must be a PNG in base64");
    launch.icon = std::move(*png);
  }
  auto pid = apps_launch(launch);
  if (!pid) return bad(pid.error());
  if (focused_role) focused_role_set(*pid, *focused_role);
  return {200, {{"pid", *pid}}};
}

ControlResponse handle_post_keys(const ControlRequest& request) {
  auto j = request.json();
  if (!j.is_object()) return bad("body must be an object");
  // The person switches the input source first, as with the menu bar's menu.
  if (j.contains("layout")) {
    if (!j["layout"].is_string() || !keyboard_layout_select(j["layout"].get<std::string>()))
      return bad("layout must name a keyboard layout of the host");
    if (!j.contains("text") && !j.contains("keys")) return {200, {{"ok", true}}};
  }
  if (j.contains("text")) {
    if (!j["text"].is_string()) return bad("text must be text");
    const auto posted = core::clock().now();
    auto st = key_input_type_text(j["text"].get<std::string>());
    if (!st) return bad(st.error());
    return {200, {{"ok", true}, {"postedAt", steady_ns(posted)}}};
  }
  if (!j.contains("keys") || !j["keys"].is_array()) return bad("text or keys is required");
  // Every entry is read and checked before any is played: a bad one posts nothing.
  std::vector<KeyEntry> entries;
  for (const auto& k : j["keys"]) {
    if (!k.is_object()) return bad("each entry must be an object");
    KeyEntry e;
    if (k.contains("waitMs")) {
      if (k.contains("key")) return bad("an entry is a key or a wait, not both");
      const auto& w = k["waitMs"];
      if (!w.is_number_integer() || (w.is_number_unsigned() ? w.get<uint64_t>() > kKeyWaitMaxMs
                                                             : w.get<int64_t>() < 0 || w.get<int64_t>() > kKeyWaitMaxMs))
        return bad(fmt::format("waitMs must be an integer from 0 to {}", kKeyWaitMaxMs));
      e.kind = KeyEntry::Kind::Wait;
      e.wait_ms = static_cast<uint32_t>(w.get<int64_t>());
      entries.push_back(std::move(e));
      continue;
    }
    if (!k.contains("key") || !k["key"].is_string()) return bad("each key needs a key name");
    e.press.key = k["key"].get<std::string>();
    if (k.contains("action")) {
      const auto& a = k["action"];
      if (a.is_string() && a.get<std::string>() == "down") e.kind = KeyEntry::Kind::Down;
      else if (a.is_string() && a.get<std::string>() == "up") e.kind = KeyEntry::Kind::Up;
      else return bad("action must be \"down\" or \"up\"");
      if (k.contains("modifiers")) return bad("modifiers go with a key press, not with action");
    }
    if (k.contains("modifiers")) {
      if (!k["modifiers"].is_array()) return bad("modifiers must be a list");
      for (const auto& m : k["modifiers"]) {
        if (!m.is_string()) return bad("modifiers must be texts");
        e.press.modifiers.push_back(m.get<std::string>());
      }
    }
    entries.push_back(std::move(e));
  }
  const auto posted = core::clock().now();
  auto st = key_input_play(entries);
  if (!st) return bad(st.error());
  return {200, {{"ok", true}, {"postedAt", steady_ns(posted)}}};
}

ControlResponse handle_post_displays(const ControlRequest& request) {
  auto j = request.json();
  if (!j.is_object() || !j.contains("displays") || !j["displays"].is_array()) {
    return bad("displays (a list) is required");
  }
  std::vector<HostDisplay> list;
  std::map<size_t, RgbImage> images;  // by position in the list
  for (const auto& d : j["displays"]) {
    if (!d.is_object() || !d.contains("frame")) return bad("each display needs a frame");
    HostDisplay h;
    auto frame = rect_from(d["frame"], "frame");
    if (!frame) return bad(frame.error());
    h.frame = *frame;
    if (d.contains("visibleFrame") && !d["visibleFrame"].is_null()) {
      auto vf = rect_from(d["visibleFrame"], "visibleFrame");
      if (!vf) return bad(vf.error());
      h.visible_frame = *vf;
    }
    if (d.contains("id")) {
      if (d["id"].is_number_unsigned() && d["id"].get<uint64_t>() <= 0xFFFFFFFFu) {
        h.id = d["id"].get<uint32_t>();
      } else if (d["id"].is_string()) {
        h.uuid = d["id"].get<std::string>();
      } else {
        return bad("id must be a display number or a UUID text");
      }
    }
    if (!d.contains("scale") || !d["scale"].is_number()) return bad("scale (a number) is required");
    h.scale = d["scale"].get<double>();
    h.built_in = d.value("builtIn", false);
    h.main = d.value("main", false);
    if (d.contains("image") && !d["image"].is_null()) {
      if (!d["image"].is_string()) return bad("image must be a PNG in base64");
      auto bytes = clipboard::base64_decode(d["image"].get<std::string>());
      if (!bytes) return bad("image must be a PNG in base64");
      auto image = png_decode(*bytes);
      if (!image) return bad("image: " + image.error());
      images.emplace(list.size(), std::move(*image));
    }
    list.push_back(std::move(h));
  }
  auto st = displays_replace(std::move(list));
  if (!st) return bad(st.error());

  // What screen capture shows of each display: its image, or a blank screen.
  auto current = displays_current();
  auto& screens = screen_images();
  if (auto old_ids = screens.shareable_display_ids()) {
    for (uint32_t id : *old_ids) screens.remove_display(id);
  }
  for (size_t i = 0; i < current.size(); ++i) {
    const auto& d = current[i];
    if (auto it = images.find(i); it != images.end()) {
      screens.set_display_image(d.id, std::move(it->second));
    } else {
      screens.set_blank_display(d.id, static_cast<int>(std::lround(d.frame.width * d.scale)),
                                static_cast<int>(std::lround(d.frame.height * d.scale)));
    }
  }
  return {200, {{"ok", true}}};
}

void contribute_focused(nlohmann::json& state) {
  auto a = apps_frontmost();
  state["focused"] = a ? nlohmann::json{{"bundleId", a->bundle_id},
                                        {"pid", a->pid},
                                        {"text", a->text},
                                        {"selection", {a->selection_start, a->selection_end}},
                                        {"textChangedAt", a->text_changed_at ? nlohmann::json(steady_ns(*a->text_changed_at))
                                                                             : nlohmann::json(nullptr)}}
                       : nlohmann::json(nullptr);
}

void contribute_apps(nlohmann::json& state) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& a : apps_list()) list.push_back(app_json(a));
  state["apps"] = std::move(list);
}

void contribute_displays(nlohmann::json& state) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& d : displays_current()) {
    list.push_back({{"id", d.id},
                    {"uuid", d.uuid},
                    {"frame", rect_json(d.frame)},
                    {"visibleFrame", rect_json(d.visible_frame.value_or(d.frame))},
                    {"scale", d.scale},
                    {"builtIn", d.built_in},
                    {"main", d.main}});
  }
  state["displays"] = std::move(list);
}

void register_input_control_routes() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The model's applications, keyboard, displays and pointer.
    control_route("POST", "/apps", sim_desktop_only(handle_post_apps));
    control_route("POST", "/keys", sim_desktop_only(handle_post_keys));
    control_route("POST", "/displays", sim_desktop_only(handle_post_displays));
    control_route("POST", "/pointer", sim_desktop_only(handle_post_pointer));
    control_state_contributor("pointer", sim_desktop_state(contribute_pointer));
    control_state_contributor("focused", sim_desktop_state(contribute_focused));
    control_state_contributor("apps", sim_desktop_state(contribute_apps));
    control_state_contributor("displays", sim_desktop_state(contribute_displays));
  });
}

}  // namespace quillon::platform::host
