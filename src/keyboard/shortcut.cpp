#include "keyboard/shortcut.h"

#include <string>

#include "keyboard/key_names.h"
#include "settings/store/settings_store.h"

namespace quillon::keyboard {

using platform::macos::Key;

namespace {

std::string_view trim(std::string_view s) {
  auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && white(s.front())) s.remove_prefix(1);
  while (!s.empty() && white(s.back())) s.remove_suffix(1);
  return s;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Raw codes of F1..F24 as the platform layer numbers them.
uint32_t function_key_code(int n) {
  if (n <= 10) return 58 + static_cast<uint32_t>(n);
  if (n == 11) return 87;
  if (n == 12) return 88;
  return kF13Code + static_cast<uint32_t>(n - 13);
}

Key named_function_key(int n) {
  static constexpr Key::Code kNamed[] = {Key::F1, Key::F2, Key::F3, Key::F4,  Key::F5,  Key::F6,
                                         Key::F7, Key::F8, Key::F9, Key::F10, Key::F11, Key::F12};
  return Key(kNamed[n - 1]);
}

}  // namespace

Shortcut shortcut_parse(std::string_view text) {
  Shortcut s;
  size_t pos = 0;
  while (true) {
    size_t plus = text.find('+', pos);
    std::string_view part = trim(text.substr(pos, plus == std::string_view::npos ? std::string_view::npos : plus - pos));
    std::string word = ascii_lower(part);
    if (word == "ctrl" || word == "control") {
      s.ctrl = true;
    } else if (word == "alt" || word == "option") {
      s.alt = true;
    } else if (word == "shift") {
      s.shift = true;
    } else if (word == "meta" || word == "super" || word == "cmd" || word == "command" || word == "win") {
      s.meta = true;
    } else {
      auto key = key_name_parse(part);
      if (!s.has_key_part) s.first_key = key;
      s.has_key_part = true;
      s.last_key = key;
    }
    if (plus == std::string_view::npos) break;
    pos = plus + 1;
  }
  return s;
}

bool shortcut_matches(const KeyChord& press, std::string_view text) {
  Shortcut s = shortcut_parse(text);
  if (!s.last_key) return false;
  return press.ctrl == s.ctrl && press.alt == s.alt && press.shift == s.shift && press.meta == s.meta &&
         press.key == *s.last_key;
}

bool shortcut_setting_matches(const KeyChord& press, const std::optional<std::string>& text) {
  return text && !text->empty() && shortcut_matches(press, std::string_view(*text));
}

std::optional<Key> shortcut_key(std::string_view text) { return shortcut_parse(text).first_key; }

bool function_key_name_matches(Key key, std::string_view name) {
  std::string n = ascii_lower(name);
  if (n.size() < 2 || n.size() > 3 || n[0] != 'f') return false;
  int num = 0;
  for (size_t i = 1; i < n.size(); ++i) {
    if (n[i] < '0' || n[i] > '9') return false;
    num = num * 10 + (n[i] - '0');
  }
  if (n[1] == '0' || num < 1 || num > 24) return false;
  if (key.code == Key::Unknown) return key.number == function_key_code(num);
  return num <= 12 && key == named_function_key(num);
}

bool inverter_trigger_key_matches(const std::optional<Key>& parsed, Key key) {
  if (parsed) return *parsed == key;
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return false;
  return function_key_name_matches(key, snap.value()->keyboardInverterTriggerKey);
}

}  // namespace quillon::keyboard
