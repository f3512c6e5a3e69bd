#include "mouse_keys/modal_entry.h"

#include <atomic>
#include <cctype>

#include "keyboard/hook_key_press.h"
#include "keyboard/key_names.h"
#include "keyboard/modal_key_maps.h"
#include "keyboard/shortcut.h"
#include "settings/store/settings_store.h"

namespace quillon::mouse_keys {

namespace {

using platform::macos::Key;

void open_from_settings(MouseKeys& keys) {
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return;
  keys.open(**snap);
}

class MouseKeysMode : public keyboard::ModalMode {
 public:
  explicit MouseKeysMode(MouseKeys& keys) : keys_(keys) {}

  std::string_view name() const override { return "mouse_keys"; }
  Kind kind() const override { return Kind::Overlay; }
  // Opening runs on the serial worker; until it has run, the keys typed right
  // after the shortcut already belong to the mode (queued behind the open),
  // so a fast typist's first letters neither reach the application nor skip
  // the grid.
  bool active() const override { return opening_.load() || keys_.active(); }

  bool handle_key(const keyboard::KeyPressArgs& a, const settings::Settings& s) override {
    if (!s.mouseKeysEnabled) return false;
    const bool match =
        keyboard::shortcut_setting_matches(keyboard::KeyChord{a.key, a.ctrl, a.alt, a.shift, a.meta}, s.mouseKeysShortcut);
    MouseKeys* keys = &keys_;
    if (!active()) {
      if (!match) return false;
      opening_.store(true);
      std::atomic<bool>* opening = &opening_;
      keyboard::modal_serial_post([keys, opening] {
        open_from_settings(*keys);
        opening->store(false);
      });
      return true;
    }
    if (keyboard::is_mode_exit_key(a)) {
      // I also ends the mode that launched mouse keys.
      keyboard::modal_handoff_escaped();
      keyboard::modal_serial_post([keys] { keys->exit(); });
      return true;
    }
    if (match || a.key == Key::Escape || a.key == Key::KeyK) {
      keyboard::modal_serial_post([keys] { keys->exit(); });
      return true;
    }
    if (auto c = keyboard::qwerty_letter(a.key)) {
      const char ch = a.shift ? *c : static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
      keyboard::modal_serial_post([keys, ch] { keys->handle_key(ch); });
    } else if (auto other = keyboard::us_key_char(a.key)) {
      // A digit or punctuation is no label, but it ends a pending first key.
      const char ch = *other;
      keyboard::modal_serial_post([keys, ch] { keys->handle_key(ch); });
    }
    return true;
  }

  bool type_char(Key, const std::optional<std::string>& ch, bool shift) override {
    if (!ch || ch->size() != 1 || !std::isalpha(static_cast<unsigned char>((*ch)[0]))) return false;
    const char c = shift ? static_cast<char>(std::toupper(static_cast<unsigned char>((*ch)[0])))
                         : static_cast<char>(std::tolower(static_cast<unsigned char>((*ch)[0])));
    MouseKeys* keys = &keys_;
    keyboard::modal_serial_post([keys, c] { keys->handle_key(c); });
    return true;
  }

  void enter(std::string_view) override { open_from_settings(keys_); }
  void exit() override { keys_.exit(); }

 private:
  MouseKeys& keys_;
  std::atomic<bool> opening_{false};
};

}  // namespace

MouseKeys& mouse_keys() {
  static auto* k = new MouseKeys(mouse_keys_program_ports());
  return *k;
}

std::shared_ptr<keyboard::ModalMode> mouse_keys_modal_mode() { return mouse_keys_modal_mode(mouse_keys()); }

std::shared_ptr<keyboard::ModalMode> mouse_keys_modal_mode(MouseKeys& keys) { return std::make_shared<MouseKeysMode>(keys); }

}  // namespace quillon::mouse_keys
