#include "power_user/modal_entry.h"

#include "keyboard/hook_key_press.h"
#include "keyboard/modal_layer.h"
#include "power_user/key_map.h"
#include "power_user/mode.h"
#include "power_user/pointer.h"
#include "power_user/grid_prompt.h"
#include "power_user/reposition.h"
#include "power_user/state.h"

namespace quillon::power_user {

namespace {

using keyboard::ModalMode;

class PowerUserMode : public ModalMode {
 public:
  std::string_view name() const override { return kModeName; }
  Kind kind() const override { return Kind::Layer; }
  bool active() const override { return power_user_active(); }
  bool handed_off() const override { return power_user_dispatched(); }
  bool handle_key(const keyboard::KeyPressArgs& a, const settings::Settings& s) override {
    return power_user_key_map(a, s);
  }
  bool type_char(platform::macos::Key, const std::optional<std::string>& ch, bool shift) override {
    return ch && power_user_mirrored_char(*ch, shift);
  }
  void handoff_escaped() override { power_user_note_escape(keyboard::KeyPressArgs{platform::macos::Key::Escape}); }
  void enter(std::string_view) override { power_user_enter_job(); }
  void exit() override { power_user_exit_job(); }
  void close() override { power_user_teardown(); }
};

}  // namespace

std::shared_ptr<ModalMode> power_user_modal_mode() { return std::make_shared<PowerUserMode>(); }

void power_user_teardown() {
  auto& st = power_user_state();
  if (!st.active.load()) return;
  // The entry's application handle: without it the mode never drew
  // anything, and only its flags and its layer are cleared.
  shell::App* app = st.app.load();
  const bool entered = app != nullptr;
  if (entered) power_user_drag_end();
  power_user_grid_hide();
  power_user_grid_prompt_close();
  st.drag.active.store(false);
  if (st.dispatched.load()) keyboard::modal_modes_close({ModalMode::Kind::Overlay, ModalMode::Kind::Other});
  if (entered) {
    power_user_exit(*app);
  } else {
    st.active.store(false);
    st.dispatched.store(false);
    st.escape_while_dispatched.store(false);
    keyboard::modal_layer_clear(keyboard::ModalLayer::PowerUser);
  }
}

}  // namespace quillon::power_user
