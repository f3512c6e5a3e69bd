#include "quicklaunch/quicklaunch_app.h"

#include <algorithm>
#include <set>

#include "core/json_kinds.h"
#include "core/json_value.h"
#include "core/json_writer.h"
#include "core/strict_json.h"

namespace quillon::quicklaunch {

using core::JsonForm;
using core::JsonResult;
using core::JsonStatus;
using core::JsonValue;

namespace {

bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

template <class T>
JsonStatus take(T& out, JsonResult<T> r) {
  return core::json_store(out, std::move(r));
}

void write_app(core::JsonSink& out, const QuickLaunchApp& a) {
  out.begin_object();
  out.member("id", a.id);
  out.member("name", a.name);
  out.member("deviceId", a.deviceId);
  out.member("exePath", a.exePath);
  if (a.matchQuery) out.member("matchQuery", *a.matchQuery);
  out.member("args", a.args);
  out.member("autologinEnabled", a.autologinEnabled);
  out.member("autologinUsername", a.autologinUsername);
  out.member("autologinPassword", a.autologinPassword);
  out.key("autologinSteps");
  autologin::auto_login_steps_serialize(out, a.autologinSteps);
  out.member("showInRadial", a.showInRadial);
  out.member("createdAt", a.createdAt);
  out.member("updatedAt", a.updatedAt);
  for (const auto& [k, v] : a.extra) {
    out.key(k);
    out.value(v);
  }
  out.end_object();
}

}  // namespace

bool quicklaunch_is_universal(const QuickLaunchApp& app) { return app.matchQuery && !blank(*app.matchQuery); }

JsonResult<QuickLaunchApp> quicklaunch_app_read(const JsonValue& v, JsonForm form) {
  if (!v.is_object()) return core::json_invalid_type(v, "struct QuickLaunchApp");
  if (auto s = core::json_enter(v, form); !s) return std::move(s).take_error();
  QuickLaunchApp a;
  std::set<std::string> seen;
  for (const auto& m : v.members) {
    if (!seen.insert(m.key).second) return core::json_duplicate_field(m.key, m.key_end);
    JsonStatus st;
    const auto& k = m.key;
    if (k == "id") st = take(a.id, core::json_string(m.value));
    else if (k == "name") st = take(a.name, core::json_string(m.value));
    else if (k == "deviceId") st = take(a.deviceId, core::json_string(m.value));
    else if (k == "exePath") st = take(a.exePath, core::json_string(m.value));
    else if (k == "matchQuery") st = take(a.matchQuery, core::json_opt_string(m.value));
    else if (k == "args") st = take(a.args, core::json_string(m.value));
    else if (k == "autologinEnabled") st = take(a.autologinEnabled, core::json_bool(m.value));
    else if (k == "autologinUsername") st = take(a.autologinUsername, core::json_string(m.value));
    else if (k == "autologinPassword") st = take(a.autologinPassword, core::json_string(m.value));
    else if (k == "autologinSteps") st = take(a.autologinSteps, autologin::auto_login_steps_deserialize(m.value, form));
    else if (k == "showInRadial") st = take(a.showInRadial, core::json_bool(m.value));
    else if (k == "createdAt") st = take(a.createdAt, core::json_string(m.value));
    else if (k == "updatedAt") st = take(a.updatedAt, core::json_string(m.value));
    else a.extra[k] = core::to_nlohmann(m.value);
    if (!st) return std::move(st).take_error();
  }
  for (const char* required : {"id", "name", "exePath", "createdAt", "updatedAt"})
    if (!seen.count(required)) return core::json_missing_field(required, v.end);
  return a;
}

core::Result<QuickLaunchData> quicklaunch_data_from_text(std::string_view text) {
  auto tree = core::parse_json(text, JsonForm::Text);
  if (!tree) return core::err(core::json_error_text(tree.error(), text));
  QuickLaunchData d;
  const JsonValue* list = nullptr;
  if (tree->kind == JsonValue::Kind::Array) {
    list = &*tree;
  } else if (tree->kind == JsonValue::Kind::Object) {
    std::set<std::string> seen;
    for (const auto& m : tree->members) {
      if (!seen.insert(m.key).second && (m.key == "apps" || m.key == "ownerId"))
        return core::err(core::json_error_text(core::json_duplicate_field(m.key, m.key_end), text));
      if (m.key == "apps") list = &m.value;
      if (m.key == "ownerId") {
        auto owner = core::json_opt_string(m.value);
        if (!owner) return core::err(core::json_error_text(owner.error(), text));
        d.ownerId = *owner;
      }
    }
    if (!list) return core::err(core::json_error_text(core::json_missing_field("apps", tree->end), text));
  } else {
    return core::err(core::json_error_text(core::json_invalid_type(*tree, "struct QuickLaunchData"), text));
  }
  auto st = core::json_each_item(*list, JsonForm::Text, [&](const JsonValue& item) -> JsonStatus {
    auto a = quicklaunch_app_read(item, JsonForm::Text);
    if (!a) return std::move(a).take_error();
    d.apps.push_back(std::move(*a));
    return {};
  });
  if (!st) return core::err(core::json_error_text(st.error(), text));
  return d;
}

core::Result<std::string> quicklaunch_data_encode(const QuickLaunchData& d) {
  std::string text;
  core::JsonWriter out(text, true);
  out.begin_object();
  out.key("apps");
  out.begin_array();
  for (const auto& a : d.apps) write_app(out, a);
  out.end_array();
  if (d.ownerId) out.member("ownerId", *d.ownerId);
  out.end_object();
  return text;
}

core::Result<nlohmann::ordered_json> quicklaunch_app_value(const QuickLaunchApp& app) {
  std::string text;
  core::JsonWriter out(text, false);
  write_app(out, app);
  return nlohmann::ordered_json::parse(text);
}

core::Result<PinMap> pins_from_text(std::string_view text) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return core::err("the pin cache is not a JSON object");
  PinMap out;
  if (!j.contains("pins")) return out;
  const auto& pins = j["pins"];
  if (!pins.is_object()) return core::err("pins is not an object");
  for (const auto& [id, p] : pins.items()) {
    if (!p.is_object()) return core::err("a pin is not an object");
    auto text_of = [&](const char* k, bool required) -> std::optional<std::string> {
      if (!p.contains(k)) return required ? std::nullopt : std::optional<std::string>("");
      if (!p[k].is_string()) return std::nullopt;
      return p[k].get<std::string>();
    };
    auto q = text_of("query", true), e = text_of("exePath", true), n = text_of("displayName", true),
         l = text_of("lnkArgs", false), r = text_of("resolvedAt", true);
    if (!q || !e || !n || !l || !r) return core::err("pin " + id + " is unreadable");
    out[id] = Pin{*q, *e, *n, *l, *r};
  }
  return out;
}

std::string pins_to_text(const PinMap& pins) {
  nlohmann::ordered_json j;
  j["pins"] = nlohmann::ordered_json::object();
  for (const auto& [id, p] : pins)
    j["pins"][id] = {{"query", p.query},
                     {"exePath", p.exePath},
                     {"displayName", p.displayName},
                     {"lnkArgs", p.lnkArgs},
                     {"resolvedAt", p.resolvedAt}};
  return j.dump(2);
}

bool quicklaunch_migrate_legacy_logins(QuickLaunchData& d) {
  bool changed = false;
  for (auto& a : d.apps) {
    if (!a.autologinSteps.empty() || (a.autologinUsername.empty() && a.autologinPassword.empty())) continue;
    std::vector<autologin::AutoLoginStep> steps;
    if (!a.autologinUsername.empty()) {
      steps.emplace_back(autologin::TypeText{a.autologinUsername, false, "Username"});
      steps.emplace_back(autologin::PressKey{"Tab"});
    }
    if (!a.autologinPassword.empty()) {
      steps.emplace_back(autologin::TypeText{a.autologinPassword, true, "Password"});
      steps.emplace_back(autologin::PressKey{"Enter"});
    }
    a.autologinSteps = std::move(steps);
    a.autologinUsername.clear();
    a.autologinPassword.clear();
    changed = true;
  }
  return changed;
}

bool quicklaunch_stamp_device_ids(QuickLaunchData& d, const std::string& fingerprint) {
  if (fingerprint.empty()) return false;
  bool changed = false;
  for (auto& a : d.apps)
    if (a.deviceId.empty() && !a.matchQuery) {
      a.deviceId = fingerprint;
      changed = true;
    }
  return changed;
}

bool quicklaunch_app_plays_login(const QuickLaunchApp& app) {
  return app.autologinEnabled && !app.autologinSteps.empty();
}

}  // namespace quillon::quicklaunch
