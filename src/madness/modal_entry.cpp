#include "madness/modal_entry.h"

#include "madness/hook_steps.h"
#include "madness/mode.h"

namespace quillon::madness {

namespace {

class MadnessMode : public keyboard::ModalMode {
 public:
  std::string_view name() const override { return "madness"; }
  Kind kind() const override { return Kind::Layer; }
  bool active() const override { return madness_active(); }
  bool takes_text() const override { return madness_in_query_input(); }
  bool type_char(platform::macos::Key key, const std::optional<std::string>& ch, bool shift) override {
    madness_layer_key(key, ch, shift);
    return true;
  }
  bool hold_released(platform::macos::Key key) override { return madness_hold_release(key); }
  void enter(std::string_view) override { madness_enter_job(); }
  void exit() override { madness_exit_job(); }
};

}  // namespace

std::shared_ptr<keyboard::ModalMode> madness_modal_mode() { return std::make_shared<MadnessMode>(); }

}  // namespace quillon::madness
