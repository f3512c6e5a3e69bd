#include "platform/host/yubikey_routes.h"

#include <charconv>
#include <limits>

#include "platform/host/sim_piv.h"
#include "platform/host/sim_yubikey.h"

namespace quillon::platform::host {
namespace {

ControlResponse bad(std::string text) { return {400, {{"error", std::move(text)}}}; }

std::optional<uint32_t> serial_of(const nlohmann::json& v) {
  if (!v.is_number_unsigned()) return std::nullopt;
  uint64_t n = v.get<uint64_t>();
  if (n == 0 || n > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(n);
}

nlohmann::json touch_json(const SimTouch& t) {
  switch (t.mode) {
    case SimTouch::Mode::Given: return "given";
    case SimTouch::Mode::Withheld: return "withheld";
    case SimTouch::Mode::Delayed: return t.delay_ms;
  }
  return nullptr;
}

const char* management_name(const SimPivSpec& p) {
  if (!p.management_default) return "changed";
  switch (p.management_algorithm) {
    case 0x08: return "aes128";
    case 0x0A: return "aes192";
    case 0x0C: return "aes256";
    default: return "3des";
  }
}

nlohmann::json keys_json() {
  nlohmann::json keys = nlohmann::json::array();
  for (const auto& k : sim_yubikeys()) {
    SimPivSpec p = sim_piv_spec(k.serial);
    nlohmann::json slots = nlohmann::json::array();
    for (const auto& s : sim_piv_slots(k.serial)) slots.push_back(s.slot);
    keys.push_back({{"serial", k.serial},
                    {"interfaces", k.interfaces},
                    {"touch", touch_json(k.touch)},
                    {"piv", {{"managementKey", management_name(p)}, {"metadata", p.metadata}, {"busy", p.busy},
                             {"slots", slots}}}});
  }
  return {{"keys", keys}};
}

constexpr const char* kPivShape =
    "piv must be an object with managementKey (\"3des\", \"aes128\", \"aes192\", \"aes256\" or \"changed\"), "
    "metadata and busy (true or false) and filledSlots (slots from 130 to 149)";

// The PIV part of a body, over the card's current settings; none when bad.
// Filled slots are applied here only after the whole body was read.
std::optional<SimPivSpec> piv_of(const nlohmann::json& v, SimPivSpec spec) {
  if (!v.is_object()) return std::nullopt;
  for (const auto& [key, value] : v.items()) {
    if (key == "managementKey") {
      if (!value.is_string()) return std::nullopt;
      std::string m = value.get<std::string>();
      spec.management_default = true;
      if (m == "3des") spec.management_algorithm = 0x03;
      else if (m == "aes128") spec.management_algorithm = 0x08;
      else if (m == "aes192") spec.management_algorithm = 0x0A;
      else if (m == "aes256") spec.management_algorithm = 0x0C;
      else if (m == "changed") spec = {0x03, false, spec.metadata, spec.busy, spec.touch_timeout};
      else return std::nullopt;
    } else if (key == "metadata" || key == "busy") {
      if (!value.is_boolean()) return std::nullopt;
      (key == "metadata" ? spec.metadata : spec.busy) = value.get<bool>();
    } else if (key == "filledSlots") {
      if (!value.is_array()) return std::nullopt;
      for (const auto& s : value)
        if (!s.is_number_unsigned() || s.get<uint64_t>() < 0x82 || s.get<uint64_t>() > 0x95) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return spec;
}

}  // namespace

ControlResponse handle_post_yubikeys(const ControlRequest& request) {
  nlohmann::json body = request.json();
  if (!body.is_object()) return bad("the body must be an object");
  auto serial = serial_of(body.value("serial", nlohmann::json()));
  if (!serial) return bad("serial must be a whole number from 1 to 4294967295");
  if (!body.contains("present") || !body["present"].is_boolean()) return bad("present must be true or false");
  if (!body["present"].get<bool>()) {
    if (!sim_yubikey_unplug(*serial)) return {404, {{"error", "no key with serial " + std::to_string(*serial)}}};
    return {200, keys_json()};
  }
  SimYubiKeySpec spec;
  spec.serial = *serial;
  for (const auto& k : sim_yubikeys())
    if (k.serial == *serial) spec = k;  // a change keeps what the body leaves out
  if (body.contains("interfaces")) {
    const auto& list = body["interfaces"];
    if (!list.is_array() || list.empty()) return bad("interfaces must be a non-empty list of \"otp\" and \"ccid\"");
    spec.interfaces.clear();
    for (const auto& i : list) {
      if (!i.is_string() || (i != "otp" && i != "ccid"))
        return bad("interfaces must be a non-empty list of \"otp\" and \"ccid\"");
      if (std::find(spec.interfaces.begin(), spec.interfaces.end(), i.get<std::string>()) == spec.interfaces.end())
        spec.interfaces.push_back(i.get<std::string>());
    }
  }
  if (body.contains("touch")) {
    const auto& t = body["touch"];
    if (t == "given") {
      spec.touch = {SimTouch::Mode::Given, 0};
    } else if (t == "withheld") {
      spec.touch = {SimTouch::Mode::Withheld, 0};
    } else if (t.is_number_unsigned() && t.get<uint64_t>() <= 600000) {
      spec.touch = {SimTouch::Mode::Delayed, t.get<uint32_t>()};
    } else {
      return bad("touch must be \"given\", \"withheld\" or a delay from 0 to 600000 ms");
    }
  }
  std::optional<SimPivSpec> piv;
  if (body.contains("piv")) {
    auto read = piv_of(body["piv"], sim_piv_spec(*serial));
    if (!read) return bad(kPivShape);
    piv = *read;
  }
  if (piv) {
    sim_piv_configure(*serial, *piv);
    for (const auto& slot : body["piv"].value("filledSlots", nlohmann::json::array()))
      sim_piv_fill_slot(*serial, static_cast<uint8_t>(slot.get<uint64_t>()));
  }
  sim_yubikey_plug(spec);
  return {200, keys_json()};
}

ControlResponse handle_post_yubikey_touch(const ControlRequest& request) {
  constexpr std::string_view kPrefix = "/yubikeys/";
  constexpr std::string_view kSuffix = "/touch";
  std::string_view path = request.path;
  if (!path.starts_with(kPrefix) || !path.ends_with(kSuffix) || path.size() <= kPrefix.size() + kSuffix.size())
    return {404, {{"error", "no route POST " + request.path}}};
  std::string_view digits = path.substr(kPrefix.size(), path.size() - kPrefix.size() - kSuffix.size());
  uint32_t serial = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), serial);
  if (ec != std::errc() || end != digits.data() + digits.size() || serial == 0)
    return bad("the serial must be a whole number from 1 to 4294967295");
  if (!sim_yubikey_touch(serial)) return {404, {{"error", "no key with serial " + std::to_string(serial)}}};
  return {200, {{"ok", true}}};
}

void register_yubikey_control_routes() {
  control_route("POST", "/yubikeys", handle_post_yubikeys, 64 * 1024);
  control_route_prefix("POST", "/yubikeys/", handle_post_yubikey_touch, 64 * 1024);
}

}  // namespace quillon::platform::host
