#include "keyboard/modal_context.h"

#include "keyboard/modal_mode.h"

namespace quillon::keyboard {

namespace {

constexpr std::string_view kHighlight = "highlight", kMadness = "madness", kPowerUser = "power_user";

bool takes_text(std::string_view name) {
  const ModalMode* m = modal_mode(name);
  return m && m->active() && m->takes_text();
}

bool handed_off(std::string_view name) {
  const ModalMode* m = modal_mode(name);
  return m && m->handed_off();
}

}  // namespace

bool highlight_active() { return modal_mode_active(kHighlight); }
bool madness_active() { return modal_mode_active(kMadness); }
bool power_user_active() { return modal_mode_active(kPowerUser); }
bool highlight_text_input_open() { return takes_text(kHighlight); }
bool madness_in_query_input() { return takes_text(kMadness); }
bool modal_text_input_open() { return modal_text_taker() != nullptr; }
bool editing_mode_active() { return highlight_active() || madness_active(); }
bool keyboard_overlays_active() { return modal_modes_any_active(ModalMode::Kind::Overlay); }
bool power_user_dispatched() { return handed_off(kPowerUser); }
bool power_user_nav_bare() { return power_user_active() && !power_user_dispatched(); }

void modal_query_key(platform::macos::Key key, std::optional<std::string> ch, bool shift) {
  if (ModalMode* m = modal_text_taker()) (void)m->type_char(key, ch, shift);
}

bool editing_mode_key(platform::macos::Key key, std::optional<std::string> ch, bool shift) {
  for (auto name : {kHighlight, kMadness}) {
    ModalMode* m = modal_mode(name);
    if (m && m->active()) {
      (void)m->type_char(key, ch, shift);
      return true;
    }
  }
  return false;
}

void modal_space_job() { modal_query_key(platform::macos::Key(platform::macos::Key::Space), " ", false); }

}  // namespace quillon::keyboard
