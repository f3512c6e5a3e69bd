#include "element_hints/modal_entry.h"

#include <cctype>

#include "element_hints/activate.h"
#include "element_hints/hints.h"
#include "element_hints/key_map.h"
#include "element_hints/worker.h"
#include "platform/macos/tap/tap_state.h"
#include "shell/app.h"

namespace quillon::element_hints {

namespace {

shell::App* hook_app() {
  auto* handle = platform::macos::hook_app_handle().get();
  return handle ? *handle : nullptr;
}

class ElementHintsMode : public keyboard::ModalMode {
 public:
  std::string_view name() const override { return "element_hints"; }
  Kind kind() const override { return Kind::Overlay; }
  bool active() const override { return element_hints_active(); }
  bool handle_key(const keyboard::KeyPressArgs& a, const settings::Settings& s) override {
    return element_hints_key_map(a, s);
  }
  bool type_char(platform::macos::Key, const std::optional<std::string>& ch, bool) override {
    if (!ch || ch->size() != 1) return false;
    element_hints_type_char(static_cast<char>(std::toupper(static_cast<unsigned char>((*ch)[0]))));
    return true;
  }
  void space_released() override { element_hints_space_released(); }
  void prepare(keyboard::ModePrepare what) override {
    switch (what) {
      case keyboard::ModePrepare::Warm:
        if (shell::App* app = hook_app()) element_hints_overlay_prewarm(*app);
        return;
      case keyboard::ModePrepare::Read:
        return element_hints_prefetch(element_hints_target_window(), true);
      case keyboard::ModePrepare::Refresh:
        return element_hints_prefetch(element_hints_target_window(), false);
      case keyboard::ModePrepare::Cancel:
        return element_hints_worker_send(CancelMessage{});
      case keyboard::ModePrepare::Trigger:
        return element_hints_stamp();
    }
  }
  bool preparing() const override { return element_hints_prefetch_in_flight(); }
  void enter(std::string_view) override { element_hints_job(); }
  void exit() override { element_hints_clear(); }
};

}  // namespace

std::shared_ptr<keyboard::ModalMode> element_hints_modal_mode() { return std::make_shared<ElementHintsMode>(); }

}  // namespace quillon::element_hints
