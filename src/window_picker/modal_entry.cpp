#include "window_picker/modal_entry.h"

#include <cctype>

#include "window_picker/key_map.h"
#include "window_picker/picker.h"

namespace quillon::window_picker {

namespace {

class WindowPickerMode : public keyboard::ModalMode {
 public:
  std::string_view name() const override { return "window_picker"; }
  Kind kind() const override { return Kind::Overlay; }
  bool active() const override { return window_picker_active(); }
  bool handle_key(const keyboard::KeyPressArgs& a, const settings::Settings& s) override {
    return window_picker_key_map(a, s);
  }
  bool type_char(platform::macos::Key, const std::optional<std::string>& ch, bool) override {
    if (!ch || ch->size() != 1) return false;
    window_picker_type_char(static_cast<char>(std::toupper(static_cast<unsigned char>((*ch)[0]))));
    return true;
  }
  void enter(std::string_view) override { window_picker_open_job(); }
  void exit() override { window_picker_close_job(); }
};

}  // namespace

std::shared_ptr<keyboard::ModalMode> window_picker_modal_mode() { return std::make_shared<WindowPickerMode>(); }

}  // namespace quillon::window_picker
