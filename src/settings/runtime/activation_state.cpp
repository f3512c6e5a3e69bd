#include "settings/runtime/activation_state.h"

#include <algorithm>
#include <mutex>

namespace quillon::settings {

namespace {

template <class T>
class Value {
 public:
  explicit Value(T initial) : v_(std::move(initial)) {}
  T read() {
    std::lock_guard g(mu_);
    return v_;
  }
  void replace(T v) {
    std::lock_guard g(mu_);
    v_ = std::move(v);
  }

 private:
  std::mutex mu_;
  T v_;
};

Value<std::string>& radial_skin() {
  static Value<std::string> v("default");
  return v;
}
Value<std::string>& radial_mode() {
  static Value<std::string> v("hold");
  return v;
}
Value<std::string>& mouse_menu_mode() {
  static Value<std::string> v("hold");
  return v;
}
Value<MouseKeysConfig>& mouse_keys() {
  static Value<MouseKeysConfig> v(MouseKeysConfig{});
  return v;
}

uint32_t limit(uint32_t v, uint32_t max) { return std::clamp<uint32_t>(v, 1, max); }

}  // namespace

std::string radial_skin_state_read() { return radial_skin().read(); }
void radial_skin_state_replace(std::string skin) { radial_skin().replace(std::move(skin)); }
std::string radial_trigger_mode_state_read() { return radial_mode().read(); }
void radial_trigger_mode_state_replace(std::string mode) { radial_mode().replace(std::move(mode)); }
std::string mouse_menu_trigger_mode_state_read() { return mouse_menu_mode().read(); }
void mouse_menu_trigger_mode_state_replace(std::string mode) { mouse_menu_mode().replace(std::move(mode)); }
MouseKeysConfig mouse_keys_config_state_read() { return mouse_keys().read(); }
void mouse_keys_config_state_replace(MouseKeysConfig config) { mouse_keys().replace(std::move(config)); }

std::string radial_skin_from_setting(const std::string& radial_menu_skin) {
  return radial_menu_skin == "pixel" ? "pixel" : "default";
}

MouseKeysConfig mouse_keys_config_from_settings(const Settings& s) {
  return MouseKeysConfig{s.mouseKeysAction, limit(s.mouseKeysRows, 26), limit(s.mouseKeysCols, 26),
                         limit(s.mouseKeysDepth, 3), s.mouseKeysCapitalized};
}

}  // namespace quillon::settings
