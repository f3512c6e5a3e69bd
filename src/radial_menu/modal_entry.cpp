#include "radial_menu/modal_entry.h"

#include "keyboard/pointer_cache.h"
#include "keyboard/shortcut.h"
#include "settings/settings.h"

namespace quillon::radial_menu {

namespace {

class RadialMenuMode : public keyboard::ModalMode {
 public:
  explicit RadialMenuMode(RadialPorts ports) : menu_(std::move(ports)) {}

  std::string_view name() const override { return kRadialModeName; }
  // Not an overlay that types: keys released while it is shown go on to its
  // own release step instead of the overlays' release swallowing.
  Kind kind() const override { return Kind::Other; }
  bool active() const override { return menu_.visible(); }

  bool menu_escape(const keyboard::KeyChord& press) override {
    return press.key == platform::macos::Key::Escape && menu_.escape_key();
  }
  bool menu_shortcut(const keyboard::KeyChord& press, const settings::Settings& s) override {
    if (!s.radialMenuEnabled || !keyboard::shortcut_setting_matches(press, s.radialMenuShortcut)) return false;
    const auto [x, y] = keyboard::pointer_location_cached();
    menu_.shortcut_pressed(s, x, y);
    return true;
  }
  bool hold_released(platform::macos::Key key) override { return menu_.key_released(key); }

  void enter(std::string_view) override {
    const auto [x, y] = keyboard::pointer_location_cached();
    menu_.show(x, y);
  }
  void exit() override {
    if (!menu_.visible()) return;
    menu_.clear();
    menu_.entries_clear();
  }

  RadialMenu& menu() { return menu_; }

 private:
  RadialMenu menu_;
};

}  // namespace

std::shared_ptr<keyboard::ModalMode> radial_menu_modal_mode(RadialPorts ports) {
  return std::make_shared<RadialMenuMode>(std::move(ports));
}

RadialMenu* radial_menu_registered() {
  auto* mode = dynamic_cast<RadialMenuMode*>(keyboard::modal_mode(kRadialModeName));
  return mode ? &mode->menu() : nullptr;
}

void radial_menu_keys_reset() {
  if (RadialMenu* m = radial_menu_registered()) m->keys_reset();
}

keyboard::Verdict radial_hold_release_step(keyboard::KeyCtx& c) {
  RadialMenu* m = radial_menu_registered();
  return m && m->key_released(c.key) ? keyboard::Verdict::Swallow : keyboard::Verdict::Continue;
}

keyboard::Verdict radial_buttons_step(keyboard::ButtonCtx& c) {
  RadialMenu* m = radial_menu_registered();
  if (!m) return keyboard::Verdict::Continue;
  using B = platform::macos::Button;
  const bool left = c.button == B::Left, right = c.button == B::Right;
  if (!m->button_pressed(left, right)) return keyboard::Verdict::Continue;
  // The press's release is swallowed too, so the application sees neither.
  c.st.swallowed_releases |= 1u << static_cast<uint32_t>(c.button.kind);
  return keyboard::Verdict::Swallow;
}

keyboard::Verdict radial_hover_step(keyboard::MoveCtx& c) {
  // Also while hidden: a show takes up the moves made before it appears.
  if (RadialMenu* m = radial_menu_registered()) m->pointer_moved(c.x, c.y);
  return keyboard::Verdict::Continue;
}

}  // namespace quillon::radial_menu
