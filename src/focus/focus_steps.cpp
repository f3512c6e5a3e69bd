#include "focus/focus_steps.h"

#include "focus/focus_enforcement.h"
#include "focus/focus_parts.h"
#include "keyboard/hook_worker_pool.h"
#include "keyboard/shortcut.h"
#include "platform/macos/workspace/desktop_parts.h"
#include "settings/store/settings_store.h"

namespace quillon::focus {

namespace {

using keyboard::Verdict;
using platform::macos::Key;

bool own_app_frontmost() {
  auto is_active = platform::macos::desktop_parts().own_app_is_active;
  return is_active && is_active();
}

}  // namespace

bool block_screen_withholds(Key key, bool own_app_frontmost) {
  if (!own_app_frontmost) return true;
  return key == Key::Alt || key == Key::AltGr || key == Key::MetaLeft || key == Key::MetaRight ||
         key == Key::Escape || key == Key::F4 || key == Key::Tab;
}

Verdict focus_block_screen_key(keyboard::KeyCtx& c) {
  if (!focus_block_screen_locked()) return Verdict::Continue;
  return block_screen_withholds(c.key, own_app_frontmost()) ? Verdict::Swallow : Verdict::Pass;
}

// Clicks are withheld wherever they land: the block screen takes no click
// (its page keeps the password field focused), and a click that reached the
// system could switch away from it.
Verdict focus_block_screen_button(keyboard::ButtonCtx&) {
  if (!focus_block_screen_locked()) return Verdict::Continue;
  return Verdict::Swallow;
}

Verdict absolute_focus_shortcut_step(keyboard::KeyCtx& c) {
  auto snap = settings::settings_snapshot();
  if (!snap || !(*snap)->absoluteFocusEnabled) return Verdict::Continue;
  keyboard::KeyChord press{c.key, c.st.ctrl_held, c.st.alt_held, c.st.shift_held, c.st.cmd_held};
  if (!keyboard::shortcut_setting_matches(press, (*snap)->absoluteFocusShortcut)) return Verdict::Continue;
  shell::App* app = focus_parts().app;
  keyboard::hook_worker_post([app] { focus_shortcut_toggle(app); });
  return Verdict::Swallow;
}

}  // namespace quillon::focus
