#include "keyboard/key_names.h"

#include "keyboard/text_classes.h"

namespace quillon::keyboard {

using platform::macos::Key;

std::optional<std::string> event_text_char(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  const std::string& t = *text;
  size_t len = 1;
  while (len < t.size() && (static_cast<unsigned char>(t[len]) & 0xC0) == 0x80) ++len;
  return t.substr(0, len);
}

std::optional<char> us_key_char(Key key) {
  static constexpr struct {
    Key::Code code;
    char c;
  } kTable[] = {
      {Key::KeyA, 'a'}, {Key::KeyB, 'b'}, {Key::KeyC, 'c'}, {Key::KeyD, 'd'}, {Key::KeyE, 'e'}, {Key::KeyF, 'f'},
      {Key::KeyG, 'g'}, {Key::KeyH, 'h'}, {Key::KeyI, 'i'}, {Key::KeyJ, 'j'}, {Key::KeyK, 'k'}, {Key::KeyL, 'l'},
      {Key::KeyM, 'm'}, {Key::KeyN, 'n'}, {Key::KeyO, 'o'}, {Key::KeyP, 'p'}, {Key::KeyQ, 'q'}, {Key::KeyR, 'r'},
      {Key::KeyS, 's'}, {Key::KeyT, 't'}, {Key::KeyU, 'u'}, {Key::KeyV, 'v'}, {Key::KeyW, 'w'}, {Key::KeyX, 'x'},
      {Key::KeyY, 'y'}, {Key::KeyZ, 'z'}, {Key::Num0, '0'}, {Key::Num1, '1'}, {Key::Num2, '2'}, {Key::Num3, '3'},
      {Key::Num4, '4'}, {Key::Num5, '5'}, {Key::Num6, '6'}, {Key::Num7, '7'}, {Key::Num8, '8'}, {Key::Num9, '9'},
      {Key::Minus, '-'}, {Key::Equal, '='}, {Key::LeftBracket, '['}, {Key::RightBracket, ']'},
      {Key::SemiColon, ';'}, {Key::Quote, '\''}, {Key::BackSlash, '\\'}, {Key::Comma, ','}, {Key::Dot, '.'},
      {Key::Slash, '/'}, {Key::BackQuote, '`'}, {Key::IntlBackslash, '\\'},
  };
  for (const auto& e : kTable)
    if (e.code == key.code) return e.c;
  return std::nullopt;
}

bool is_control_char(std::string_view utf8_char) {
  if (utf8_char.empty()) return false;
  size_t start = 0;
  char32_t c = utf8_char_before(utf8_char, utf8_char.size(), &start);
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace quillon::keyboard
