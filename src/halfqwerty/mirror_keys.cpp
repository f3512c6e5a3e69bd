#include "halfqwerty/mirror_keys.h"

#include <array>
#include <utility>

#include "keyboard/key_names.h"

namespace quillon::halfqwerty {

// The keyboard's vocabulary: keys, router steps, the hook's state and jobs.
using namespace keyboard;

using platform::macos::Key;

namespace {

constexpr std::pair<Key::Code, Key::Code> kPairs[] = {
    {Key::Num1, Key::Num0},         {Key::Num2, Key::Num9},   {Key::Num3, Key::Num8},
    {Key::Num4, Key::Num7},         {Key::Num5, Key::Num6},   {Key::KeyQ, Key::KeyP},
    {Key::KeyW, Key::KeyO},         {Key::KeyE, Key::KeyI},   {Key::KeyR, Key::KeyU},
    {Key::KeyT, Key::KeyY},         {Key::KeyA, Key::SemiColon}, {Key::KeyS, Key::KeyL},
    {Key::KeyD, Key::KeyK},         {Key::KeyF, Key::KeyJ},   {Key::KeyG, Key::KeyH},
    {Key::KeyZ, Key::Slash},        {Key::KeyX, Key::Dot},    {Key::KeyC, Key::Comma},
    {Key::KeyV, Key::KeyM},         {Key::KeyB, Key::KeyN},   {Key::BackQuote, Key::Equal},
    {Key::Minus, Key::BackSlash},   {Key::LeftBracket, Key::RightBracket},
};

// Indexed by member; Unknown (the last member) marks "no mirror".
constexpr std::array<Key::Code, platform::macos::kKeyMemberCount> build_mirror_table() {
  std::array<Key::Code, platform::macos::kKeyMemberCount> t{};
  for (auto& e : t) e = Key::Unknown;
  for (const auto& [a, b] : kPairs) {
    t[a] = b;
    t[b] = a;
  }
  return t;
}

constexpr auto kMirror = build_mirror_table();

constexpr Key::Code kRightHand[] = {
    Key::Num6, Key::Num7, Key::Num8, Key::Num9, Key::Num0, Key::Minus, Key::Equal,
    Key::KeyY, Key::KeyU, Key::KeyI, Key::KeyO, Key::KeyP, Key::LeftBracket, Key::RightBracket,
    Key::KeyH, Key::KeyJ, Key::KeyK, Key::KeyL, Key::SemiColon, Key::Quote, Key::BackSlash,
    Key::KeyN, Key::KeyM, Key::Comma, Key::Dot, Key::Slash,
};

}  // namespace

std::optional<Key> mirror_key_lookup(Key key, LayoutVariant /*variant: the pairs are positions*/) {
  if (key.code == Key::Unknown) return std::nullopt;
  Key::Code m = kMirror[key.code];
  if (m == Key::Unknown) return std::nullopt;
  return Key(m);
}

LayoutVariant keyboard_layout_alias(std::string_view layout_name) {
  std::string upper = key_name_upper(layout_name);
  if (upper == "QWERTZ" || upper == "GERMAN" || upper == "DE") return LayoutVariant::Qwertz;
  if (upper == "AZERTY" || upper == "FRENCH" || upper == "FR") return LayoutVariant::Azerty;
  return LayoutVariant::Qwerty;
}

Key inverter_mirror_key(Key key, LayoutVariant variant, const settings::KeyMap& custom_map) {
  if (!custom_map.empty()) {
    if (auto label = key_label(key)) {
      auto it = custom_map.find(*label);
      if (it != custom_map.end()) {
        if (auto k = character_key_by_name(key_name_upper(it->second))) return *k;
      }
    }
  }
  if (auto m = mirror_key_lookup(key, variant)) return *m;
  return key;
}

bool is_right_hand_key(Key key) {
  for (auto c : kRightHand)
    if (key.code == c) return true;
  return false;
}

}  // namespace quillon::halfqwerty
