#include "keyboard/modal_context.h"

#include "keyboard/keyboard_parts.h"

namespace quillon::keyboard {

namespace {

bool ask(const std::function<bool()>& f) { return f && f(); }
const ModalModes& modes() { return keyboard_parts().modal; }

}  // namespace

bool highlight_active() { return ask(modes().highlight_active); }
bool madness_active() { return ask(modes().madness_active); }
bool power_user_active() { return ask(modes().power_user_active); }
bool highlight_text_input_open() { return highlight_active() && ask(modes().highlight_text_input_open); }
bool madness_in_query_input() { return madness_active() && ask(modes().madness_in_query_input); }
bool modal_text_input_open() { return highlight_text_input_open() || madness_in_query_input(); }
bool keyboard_overlays_active() { return ask(modes().overlays_active); }
bool power_user_dispatched() { return ask(modes().power_user_dispatched); }
bool power_user_nav_bare() { return power_user_active() && !power_user_dispatched(); }

void modal_query_key(platform::macos::Key key, std::optional<std::string> ch, bool shift) {
  const auto& m = modes();
  if (highlight_text_input_open()) {
    if (m.highlight_handle_key) m.highlight_handle_key(key, std::move(ch), shift);
  } else if (madness_in_query_input()) {
    if (m.madness_handle_key) m.madness_handle_key(key, std::move(ch), shift);
  }
}

void modal_space_job() { modal_query_key(platform::macos::Key(platform::macos::Key::Space), " ", false); }

}  // namespace quillon::keyboard
