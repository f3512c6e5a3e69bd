#include "app_picker/modal_entry.h"

#include "keyboard/hook_worker_pool.h"
#include "keyboard/modal_key_maps.h"

namespace quillon::app_picker {

namespace {

using platform::macos::Key;

class AppPickerMode : public keyboard::ModalMode {
 public:
  explicit AppPickerMode(AppPickerPorts ports) : picker_(std::move(ports)) {}

  std::string_view name() const override { return kAppPickerModeName; }
  Kind kind() const override { return Kind::Overlay; }
  bool active() const override { return picker_.is_open(); }
  bool working() const override { return picker_.launch_pending(); }
  bool handle_key(const keyboard::KeyPressArgs& a, const settings::Settings&) override {
    return app_picker_key_map(picker_, a);
  }
  bool type_char(Key, const std::optional<std::string>& ch, bool) override {
    if (!ch || ch->size() != 1) return false;
    picker_.type_char((*ch)[0]);
    return true;
  }
  void enter(std::string_view) override { picker_.open(); }
  void exit() override { picker_.cancel(); }

  AppPicker& picker() { return picker_; }

 private:
  AppPicker picker_;
};

}  // namespace

bool app_picker_key_map(AppPicker& picker, const keyboard::KeyPressArgs& a) {
  if (!picker.is_open()) return false;
  if (a.key == Key::Backspace) {
    picker.backspace();
  } else if (a.key == Key::Escape) {
    keyboard::hook_worker_post([&picker] { picker.cancel(); });
  } else if (a.key == Key::Return || a.key == Key::KpReturn) {
    picker.launch_best();
  } else if (a.key == Key::Num0) {
    picker.type_char('0');
  } else if (auto c = keyboard::mode_typed_char(a.key)) {
    picker.type_char(*c);
  }
  return true;
}

std::shared_ptr<keyboard::ModalMode> app_picker_modal_mode(AppPickerPorts ports) {
  return std::make_shared<AppPickerMode>(std::move(ports));
}

AppPicker* app_picker_registered() {
  auto* mode = dynamic_cast<AppPickerMode*>(keyboard::modal_mode(kAppPickerModeName));
  return mode ? &mode->picker() : nullptr;
}

}  // namespace quillon::app_picker
