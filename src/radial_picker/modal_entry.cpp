#include "radial_picker/modal_entry.h"

#include "keyboard/modal_key_maps.h"

namespace quillon::radial_picker {

namespace {

using platform::macos::Key;

class RadialPickerMode : public keyboard::ModalMode {
 public:
  explicit RadialPickerMode(RadialPickerPorts ports) : picker_(std::move(ports)) {}

  std::string_view name() const override { return kRadialPickerModeName; }
  Kind kind() const override { return Kind::Overlay; }
  bool active() const override { return picker_.is_open(); }
  bool handle_key(const keyboard::KeyPressArgs& a, const settings::Settings&) override {
    return radial_picker_key_map(picker_, a);
  }
  bool type_char(Key, const std::optional<std::string>& ch, bool) override {
    if (!ch || ch->size() != 1 || picker_.selection_busy()) return false;
    const char c = (*ch)[0];
    keyboard::modal_serial_post([this, c] { picker_.commit(c); });
    return true;
  }
  void enter(std::string_view) override { picker_.open(); }
  void exit() override { picker_.close(); }

  RadialPicker& picker() { return picker_; }

 private:
  RadialPicker picker_;
};

}  // namespace

bool radial_picker_key_map(RadialPicker& picker, const keyboard::KeyPressArgs& a) {
  if (!picker.is_open() || picker.selection_busy()) return false;
  RadialPicker* p = &picker;
  if (keyboard::is_mode_exit_key(a)) {
    // I ends the mode that launched the picker too, as Escape does.
    keyboard::modal_handoff_escaped();
    keyboard::modal_serial_post([p] { p->close(); });
  } else if (a.key == Key::Escape) {
    keyboard::modal_serial_post([p] { p->close(); });
  } else if (a.key == Key::Num0) {
    keyboard::modal_serial_post([p] { p->commit('0'); });
  } else if (auto c = keyboard::mode_typed_char(a.key)) {
    const char ch = *c;
    keyboard::modal_serial_post([p, ch] { p->commit(ch); });
  }
  return true;
}

std::shared_ptr<keyboard::ModalMode> radial_picker_modal_mode(RadialPickerPorts ports) {
  return std::make_shared<RadialPickerMode>(std::move(ports));
}

RadialPicker* radial_picker_registered() {
  auto* mode = dynamic_cast<RadialPickerMode*>(keyboard::modal_mode(kRadialPickerModeName));
  return mode ? &mode->picker() : nullptr;
}

}  // namespace quillon::radial_picker
