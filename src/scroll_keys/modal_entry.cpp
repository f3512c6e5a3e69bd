#include "scroll_keys/modal_entry.h"

#include "keyboard/hook_key_press.h"
#include "scroll_keys/scroll_keys.h"

namespace quillon::scroll_keys {

namespace {

class ScrollKeysMode : public keyboard::ModalMode {
 public:
  std::string_view name() const override { return "scroll_keys"; }
  bool active() const override { return scroll_keys_armed(); }
  bool handle_key(const keyboard::KeyPressArgs& a, const settings::Settings& s) override {
    return scroll_keys_map(keyboard::KeyChord{a.key, a.ctrl, a.alt, a.shift, a.meta}, s);
  }
  void enter(std::string_view) override { scroll_keys_arm(); }
  void exit() override { scroll_keys_force_exit(); }
};

}  // namespace

std::shared_ptr<keyboard::ModalMode> scroll_keys_modal_mode() { return std::make_shared<ScrollKeysMode>(); }

}  // namespace quillon::scroll_keys
