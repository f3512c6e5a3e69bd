#include "keyboard/key_names.h"

#include <unicode/uchar.h>

#include "core/utf8.h"
#include "keyboard/text_classes.h"

namespace quillon::keyboard {

using platform::macos::Key;

namespace {

struct KeyChar {
  Key::Code code;
  char c;
};

// The US positions of the character keys, unshifted.
constexpr KeyChar kUsChars[] = {
    {Key::KeyA, 'a'}, {Key::KeyB, 'b'}, {Key::KeyC, 'c'}, {Key::KeyD, 'd'}, {Key::KeyE, 'e'}, {Key::KeyF, 'f'},
    {Key::KeyG, 'g'}, {Key::KeyH, 'h'}, {Key::KeyI, 'i'}, {Key::KeyJ, 'j'}, {Key::KeyK, 'k'}, {Key::KeyL, 'l'},
    {Key::KeyM, 'm'}, {Key::KeyN, 'n'}, {Key::KeyO, 'o'}, {Key::KeyP, 'p'}, {Key::KeyQ, 'q'}, {Key::KeyR, 'r'},
    {Key::KeyS, 's'}, {Key::KeyT, 't'}, {Key::KeyU, 'u'}, {Key::KeyV, 'v'}, {Key::KeyW, 'w'}, {Key::KeyX, 'x'},
    {Key::KeyY, 'y'}, {Key::KeyZ, 'z'}, {Key::Num0, '0'}, {Key::Num1, '1'}, {Key::Num2, '2'}, {Key::Num3, '3'},
    {Key::Num4, '4'}, {Key::Num5, '5'}, {Key::Num6, '6'}, {Key::Num7, '7'}, {Key::Num8, '8'}, {Key::Num9, '9'},
    {Key::Minus, '-'}, {Key::Equal, '='}, {Key::LeftBracket, '['}, {Key::RightBracket, ']'},
    {Key::SemiColon, ';'}, {Key::Quote, '\''}, {Key::BackSlash, '\\'}, {Key::Comma, ','}, {Key::Dot, '.'},
    {Key::Slash, '/'}, {Key::BackQuote, '`'},
};

bool is_letter_key(Key key) {
  auto c = us_key_char(key);
  return c && *c >= 'a' && *c <= 'z';
}

bool is_spacing_accent(char32_t c) {
  switch (c) {
    case U'\u00A8': case U'\u00AF': case U'\u00B4': case U'\u00B8': case U'^': case U'`': case U'~':
    case U'\u02C6': case U'\u02DA': case U'\u02DC':
      return true;
    default:
      return false;
  }
}

struct NamedKey {
  std::string_view name;
  Key key;
};

}  // namespace

std::optional<std::string> event_text_char(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  std::u32string chars = core::utf8_to_u32(*text);
  if (chars.size() == 2 && is_spacing_accent(chars[0])) return core::u32_to_utf8(chars.substr(1, 1));
  return core::u32_to_utf8(chars.substr(0, 1));
}

std::optional<char> us_key_char(Key key) {
  for (const auto& e : kUsChars)
    if (e.code == key.code) return e.c;
  return std::nullopt;
}

std::optional<std::string> key_char_or_us(const std::optional<std::string>& c, Key key, bool text_only) {
  if (c) return c;
  if (text_only) return std::nullopt;
  if (auto u = us_key_char(key)) return std::string(1, *u);
  return std::nullopt;
}

bool is_control_char(std::string_view utf8_char) {
  if (utf8_char.empty()) return false;
  size_t start = 0;
  char32_t c = utf8_char_before(utf8_char, utf8_char.size(), &start);
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

std::optional<char> qwerty_letter(Key key) {
  if (!is_letter_key(key)) return std::nullopt;
  return static_cast<char>(*us_key_char(key) - 'a' + 'A');
}

std::optional<char> digit_char(Key key) {
  if (key.code == Key::Num0) return std::nullopt;
  auto c = us_key_char(key);
  if (c && *c >= '1' && *c <= '9') return c;
  return std::nullopt;
}

std::optional<std::string> key_label(Key key) {
  if (key.code == Key::SemiColon) return std::string("\u00D1");
  if (auto l = qwerty_letter(key)) return std::string(1, *l);
  if (auto c = us_key_char(key)) return std::string(1, *c);
  return std::nullopt;
}

std::optional<std::string> key_label_or_space(Key key) {
  if (key.code == Key::Space) return std::string("SPACE");
  return key_label(key);
}

std::optional<uint8_t> nudge_direction_bits(Key key) {
  switch (key.code) {
    case Key::KeyE: return 1;
    case Key::KeyD: return 2;
    case Key::KeyS: return 4;
    case Key::KeyF: return 8;
    default: return std::nullopt;
  }
}

std::string key_name_upper(std::string_view name) {
  std::u32string chars = core::utf8_to_u32(name);
  for (char32_t& c : chars) c = static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
  return core::u32_to_utf8(chars);
}

std::optional<Key> special_key_by_name(std::string_view name) {
  static const NamedKey kTable[] = {
      {"UP", Key::UpArrow},         {"UPARROW", Key::UpArrow},       {"ARROWUP", Key::UpArrow},
      {"DOWN", Key::DownArrow},     {"DOWNARROW", Key::DownArrow},   {"ARROWDOWN", Key::DownArrow},
      {"LEFT", Key::LeftArrow},     {"LEFTARROW", Key::LeftArrow},   {"ARROWLEFT", Key::LeftArrow},
      {"RIGHT", Key::RightArrow},   {"RIGHTARROW", Key::RightArrow}, {"ARROWRIGHT", Key::RightArrow},
      {"HOME", Key::Home},          {"END", Key::End},               {"PAGEUP", Key::PageUp},
      {"PGUP", Key::PageUp},        {"PAGEDOWN", Key::PageDown},     {"PGDN", Key::PageDown},
      {"INSERT", Key::Insert},      {"INS", Key::Insert},            {"DELETE", Key::Delete},
      {"DEL", Key::Delete},         {"ENTER", Key::Return},          {"RETURN", Key::Return},
      {"TAB", Key::Tab},            {"ESCAPE", Key::Escape},         {"ESC", Key::Escape},
      {"BACKSPACE", Key::Backspace}, {"BACK", Key::Backspace},       {"SPACE", Key::Space},
      {"F1", Key::F1},   {"F2", Key::F2},   {"F3", Key::F3},   {"F4", Key::F4},
      {"F5", Key::F5},   {"F6", Key::F6},   {"F7", Key::F7},   {"F8", Key::F8},
      {"F9", Key::F9},   {"F10", Key::F10}, {"F11", Key::F11}, {"F12", Key::F12},
  };
  std::string upper = key_name_upper(name);
  for (const auto& e : kTable)
    if (e.name == upper) return e.key;
  // F13 to F24: the unnamed key with their virtual-key codes.
  if (upper.size() == 3 && upper[0] == 'F' && upper[1] >= '1' && upper[1] <= '2' && upper[2] >= '0' && upper[2] <= '9') {
    int n = (upper[1] - '0') * 10 + (upper[2] - '0');
    if (n >= 13 && n <= 24) return Key::unknown(kF13Code + static_cast<uint32_t>(n - 13));
  }
  return std::nullopt;
}

std::optional<Key> character_key_by_name(std::string_view upper) {
  static const NamedKey kTable[] = {
      {";", Key::SemiColon},  {"SEMICOLON", Key::SemiColon},   {"\u00D1", Key::SemiColon},
      {"/", Key::Slash},      {"SLASH", Key::Slash},           {".", Key::Dot},
      {"DOT", Key::Dot},      {"PERIOD", Key::Dot},            {",", Key::Comma},
      {"COMMA", Key::Comma},  {"`", Key::BackQuote},           {"BACKQUOTE", Key::BackQuote},
      {"GRAVE", Key::BackQuote}, {"=", Key::Equal},            {"EQUAL", Key::Equal},
      {"EQUALS", Key::Equal}, {"-", Key::Minus},               {"MINUS", Key::Minus},
      {"DASH", Key::Minus},   {"\\", Key::BackSlash},          {"BACKSLASH", Key::BackSlash},
      {"[", Key::LeftBracket}, {"LEFTBRACKET", Key::LeftBracket}, {"]", Key::RightBracket},
      {"RIGHTBRACKET", Key::RightBracket}, {"'", Key::Quote},  {"QUOTE", Key::Quote},
      {"APOSTROPHE", Key::Quote},
  };
  if (upper.size() == 1) {
    char c = upper[0];
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      char want = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      for (const auto& e : kUsChars)
        if (e.c == want) return Key(e.code);
    }
  }
  for (const auto& e : kTable)
    if (e.name == upper) return e.key;
  return std::nullopt;
}

std::optional<Key> key_name_parse(std::string_view name) {
  if (auto k = special_key_by_name(name)) return k;
  return character_key_by_name(key_name_upper(name));
}

}  // namespace quillon::keyboard
