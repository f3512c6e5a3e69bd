#include "platform/host/keyboard_layout.h"

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "platform/host/sim_desktop.h"

namespace quillon::platform::host {

namespace {

// A dead key is a slot whose `dead` names an accent; its spacing form is the
// accent's character.
enum Accent : uint8_t { kNone = 0, kAcute, kGrave, kCircumflex, kTilde, kUmlaut };

struct Slot {
  char16_t ch = 0;
  uint8_t dead = kNone;
};

struct KeyRow {
  Slot base, shift, option, shift_option;
};

// The model's layout data.
struct SimKeyLayout final : KeyLayoutData {
  std::string id;
  std::array<KeyRow, 128> rows{};
};

char16_t spacing_accent(uint8_t accent) {
  switch (accent) {
    case kAcute: return u'\u00B4';
    case kGrave: return u'`';
    case kCircumflex: return u'^';
    case kTilde: return u'~';
    case kUmlaut: return u'\u00A8';
    default: return 0;
  }
}

// The composed character of an accent over a base letter, or 0.
char16_t compose(uint8_t accent, char16_t base) {
  static const std::map<std::pair<uint8_t, char16_t>, char16_t> table = [] {
    std::map<std::pair<uint8_t, char16_t>, char16_t> t;
    auto add = [&](uint8_t a, std::u16string_view from, std::u16string_view to) {
      for (size_t i = 0; i < from.size(); ++i) t[{a, from[i]}] = to[i];
    };
    add(kAcute, u"aeiouyAEIOUY", u"áéíóúýÁÉÍÓÚÝ");
    add(kGrave, u"aeiouAEIOU", u"àèìòùÀÈÌÒÙ");
    add(kCircumflex, u"aeiouAEIOU", u"âêîôûÂÊÎÔÛ");
    add(kTilde, u"anoANO", u"ãñõÃÑÕ");
    add(kUmlaut, u"aeiouyAEIOU", u"äëïöüÿÄËÏÖÜ");
    return t;
  }();
  auto it = table.find({accent, base});
  return it == table.end() ? 0 : it->second;
}

// Keys whose characters are the same on every layout.
void add_fixed_keys(SimKeyLayout& d) {
  auto fixed = [&](int code, char16_t c) { d.rows[code] = {{c}, {c}, {c}, {c}}; };
  fixed(36, 0x0D);   // Return
  fixed(48, 0x09);   // Tab
  fixed(49, u' ');   // Space
  fixed(51, 0x08);   // Backspace
  fixed(53, 0x1B);   // Escape
  fixed(71, 0x1B);   // keypad Clear
  fixed(76, 0x03);   // keypad Enter
  fixed(114, 0x05);  // Help / Insert
  fixed(115, 0x01);  // Home
  fixed(116, 0x0B);  // Page Up
  fixed(117, 0x7F);  // forward Delete
  fixed(119, 0x04);  // End
  fixed(121, 0x0C);  // Page Down
  fixed(123, 0x1C);  // arrows
  fixed(124, 0x1D);
  fixed(125, 0x1F);
  fixed(126, 0x1E);
  const std::pair<int, char16_t> keypad[] = {{65, u'.'}, {67, u'*'}, {69, u'+'}, {75, u'/'},
                                             {78, u'-'}, {81, u'='}, {82, u'0'}, {83, u'1'},
                                             {84, u'2'}, {85, u'3'}, {86, u'4'}, {87, u'5'},
                                             {88, u'6'}, {89, u'7'}, {91, u'8'}, {92, u'9'}};
  for (auto [code, c] : keypad) fixed(code, c);
  // Function keys give the function-key characters (F1 = U+F704 ...).
  const std::pair<int, int> fkeys[] = {{122, 1}, {120, 2}, {99, 3},  {118, 4}, {96, 5},
                                       {97, 6},  {98, 7},  {100, 8}, {101, 9}, {109, 10},
                                       {103, 11}, {111, 12}, {105, 13}, {107, 14}, {113, 15},
                                       {106, 16}, {64, 17}, {79, 18}, {80, 19}, {90, 20}};
  for (auto [code, n] : fkeys) fixed(code, static_cast<char16_t>(0xF703 + n));
}

// One printable key: base and shifted characters, optional Option layer. A
// character written as u'\x01'..u'\x05' in the option columns is a dead key of
// that accent.
struct Def {
  int code;
  char16_t base, shift, option, shift_option;
};

Slot slot_of(char16_t c) {
  if (c >= 1 && c <= 5) return Slot{spacing_accent(static_cast<uint8_t>(c)), static_cast<uint8_t>(c)};
  return Slot{c, kNone};
}

KeyLayoutDataRef build(const char* id, std::initializer_list<Def> defs) {
  auto d = std::make_shared<SimKeyLayout>();
  d->id = id;
  add_fixed_keys(*d);
  for (const Def& k : defs) {
    d->rows[k.code] = {slot_of(k.base), slot_of(k.shift), slot_of(k.option), slot_of(k.shift_option)};
  }
  return d;
}

constexpr char16_t A = 1, G = 2, C = 3, T = 4, U = 5;  // dead keys

KeyLayoutDataRef us_layout() {
  static KeyLayoutDataRef d = build(kLayoutUS, {
      {0, u'a', u'A', u'å', u'Å'},   {1, u's', u'S', u'ß', u'Í'},   {2, u'd', u'D', u'∂', u'Î'},
      {3, u'f', u'F', u'ƒ', u'Ï'},   {4, u'h', u'H', u'˙', u'Ó'},   {5, u'g', u'G', u'©', u'˝'},
      {6, u'z', u'Z', u'Ω', u'¸'},   {7, u'x', u'X', u'≈', u'˛'},   {8, u'c', u'C', u'ç', u'Ç'},
      {9, u'v', u'V', u'√', u'◊'},   {10, u'§', u'±', u'§', u'±'},  {11, u'b', u'B', u'∫', u'ı'},
      {12, u'q', u'Q', u'œ', u'Œ'},  {13, u'w', u'W', u'∑', u'„'},  {14, u'e', u'E', A, u'´'},
      {15, u'r', u'R', u'®', u'‰'},  {16, u'y', u'Y', u'¥', u'Á'},  {17, u't', u'T', u'†', u'ˇ'},
      {18, u'1', u'!', u'¡', u'⁄'},  {19, u'2', u'@', u'™', u'€'},  {20, u'3', u'#', u'£', u'‹'},
      {21, u'4', u'$', u'¢', u'›'},  {22, u'6', u'^', u'§', u'ﬂ'},  {23, u'5', u'%', u'∞', u'ﬁ'},
      {24, u'=', u'+', u'≠', u'±'},  {25, u'9', u'(', u'ª', u'·'},  {26, u'7', u'&', u'¶', u'‡'},
      {27, u'-', u'_', u'–', u'—'},  {28, u'8', u'*', u'•', u'°'},  {29, u'0', u')', u'º', u'‚'},
      {30, u']', u'}', u'‘', u'’'},  {31, u'o', u'O', u'ø', u'Ø'},  {32, u'u', u'U', U, u'¨'},
      {33, u'[', u'{', u'“', u'”'},  {34, u'i', u'I', C, u'ˆ'},     {35, u'p', u'P', u'π', u'∏'},
      {37, u'l', u'L', u'¬', u'Ò'},  {38, u'j', u'J', u'∆', u'Ô'},  {39, u'\'', u'"', u'æ', u'Æ'},
      {40, u'k', u'K', u'˚', 0},  {41, u';', u':', u'…', u'Ú'},  {42, u'\\', u'|', u'«', u'»'},
      {43, u',', u'<', u'≤', u'¯'},  {44, u'/', u'?', u'÷', u'¿'},  {45, u'n', u'N', T, u'˜'},
      {46, u'm', u'M', u'µ', u'Â'},  {47, u'.', u'>', u'≥', u'˘'},  {50, u'`', u'~', G, u'`'},
  });
  return d;
}

KeyLayoutDataRef german_layout() {
  static KeyLayoutDataRef d = build(kLayoutGerman, {
      {0, u'a', u'A', u'å', u'Å'},   {1, u's', u'S', u'‚', u'Í'},   {2, u'd', u'D', u'∂', u'™'},
      {3, u'f', u'F', u'ƒ', u'Ï'},   {4, u'h', u'H', u'ª', u'Ó'},   {5, u'g', u'G', u'©', u'Ì'},
      {6, u'y', u'Y', u'¥', u'‡'},   {7, u'x', u'X', u'≈', u'Ù'},   {8, u'c', u'C', u'ç', u'Ç'},
      {9, u'v', u'V', u'√', u'◊'},   {10, C, u'°', u'„', u'“'},     {11, u'b', u'B', u'∫', u'‹'},
      {12, u'q', u'Q', u'«', u'»'},  {13, u'w', u'W', u'∑', u'„'},  {14, u'e', u'E', u'€', u'‰'},
      {15, u'r', u'R', u'®', u'¸'},  {16, u'z', u'Z', u'Ω', u'ˇ'},  {17, u't', u'T', u'†', u'˝'},
      {18, u'1', u'!', u'¡', u'¬'},  {19, u'2', u'"', u'“', u'”'},  {20, u'3', u'§', u'¶', u'#'},
      {21, u'4', u'$', u'¢', u'£'},  {22, u'6', u'&', u']', u'˜'},  {23, u'5', u'%', u'[', u'ﬁ'},
      {24, A, G, u'\'', u'˙'},       {25, u'9', u')', u'}', u'˛'},  {26, u'7', u'/', u'|', u'\\'},
      {27, u'ß', u'?', u'¿', u'˙'},  {28, u'8', u'(', u'{', u'˜'},  {29, u'0', u'=', u'≠', u'¯'},
      {30, u'+', u'*', u'±', 0},  {31, u'o', u'O', u'ø', u'Ø'},  {32, u'u', u'U', U, u'Û'},
      {33, u'ü', u'Ü', u'•', u'°'},  {34, u'i', u'I', u'⁄', u'Û'},  {35, u'p', u'P', u'π', u'∏'},
      {37, u'l', u'L', u'@', u'ﬂ'},  {38, u'j', u'J', u'º', u'˜'},  {39, u'ä', u'Ä', u'æ', u'Æ'},
      {40, u'k', u'K', u'∆', u'È'},  {41, u'ö', u'Ö', u'œ', u'Œ'},  {42, u'#', u'\'', u'‘', u'’'},
      {43, u',', u';', u'∞', u'˛'},  {44, u'-', u'_', u'–', u'—'},  {45, u'n', u'N', T, u'˜'},
      {46, u'm', u'M', u'µ', u'˘'},  {47, u'.', u':', u'…', u'÷'},  {50, u'<', u'>', u'≤', u'≥'},
  });
  return d;
}

struct Registry {
  std::mutex mu;
  std::string current = kLayoutUS;
  bool withhold = false;
  uint8_t kbd_type = kKbdTypeANSI;
  int next_token = 1;
  std::map<int, LayoutChangeObserver> observers;
};

Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

InputSourceRef source_for(const std::string& id) {
  static InputSourceRef us = std::make_shared<InputSource>(InputSource{kLayoutUS, "U.S.", us_layout()});
  static InputSourceRef de =
      std::make_shared<InputSource>(InputSource{kLayoutGerman, "German", german_layout()});
  if (id == kLayoutUS) return us;
  if (id == kLayoutGerman) return de;
  return nullptr;
}

bool is_lower_letter(char16_t c) {
  return (c >= u'a' && c <= u'z') || c == u'ä' || c == u'ö' || c == u'ü' || c == u'å' ||
         c == u'ø' || c == u'æ' || c == u'ç' || c == u'œ';
}

}  // namespace

InputSourceRef SimLayouts::current_input_source() {
  std::lock_guard g(registry().mu);
  if (registry().withhold) return nullptr;
  return source_for(registry().current);
}

bool SimLayouts::select(const std::string& id) {
  if (!source_for(id)) return false;
  std::vector<LayoutChangeObserver> to_notify;
  {
    std::lock_guard g(registry().mu);
    if (registry().current == id) return true;
    registry().current = id;
    for (auto& [token, fn] : registry().observers) to_notify.push_back(fn);
  }
  for (auto& fn : to_notify) fn();
  return true;
}

void keyboard_layout_withhold_current(bool on) {
  std::lock_guard g(registry().mu);
  registry().withhold = on;
}

uint8_t SimLayouts::hardware_type() {
  std::lock_guard g(registry().mu);
  return registry().kbd_type;
}

void keyboard_hardware_set_type(uint8_t type) {
  std::lock_guard g(registry().mu);
  registry().kbd_type = type;
}

uint32_t keyboard_get_layout_type(uint8_t kbd_type) {
  switch (kbd_type) {
    case kKbdTypeISO: return kKeyboardISO;
    case kKbdTypeJIS: return kKeyboardJIS;
    default: return kKeyboardANSI;
  }
}

int SimLayouts::add_observer(LayoutChangeObserver fn) {
  std::lock_guard g(registry().mu);
  int token = registry().next_token++;
  registry().observers[token] = std::move(fn);
  return token;
}

void SimLayouts::remove_observer(int token) {
  std::lock_guard g(registry().mu);
  registry().observers.erase(token);
}

int32_t SimLayouts::key_translate(const KeyLayoutData& data, uint16_t keycode, uint16_t action,
                                  uint32_t modifier_state, uint32_t /*kbd_type*/, uint32_t options,
                                  uint32_t* dead_key_state, size_t max_len, size_t* actual_len, char16_t* out) {
  const auto* sim = dynamic_cast<const SimKeyLayout*>(&data);
  if (!sim) return -50;
  const SimKeyLayout& layout = *sim;
  if (!dead_key_state || !actual_len || (max_len > 0 && !out) || action > 3) return -50;
  *actual_len = 0;
  if (keycode >= 128) return -50;
  if (action == kUCKeyActionUp) return 0;

  const KeyRow& row = layout.rows[keycode];
  bool shift = modifier_state & 2, caps = modifier_state & 4, option = modifier_state & 8,
       control = modifier_state & 16;
  Slot s = option ? (shift ? row.shift_option : row.option) : (shift ? row.shift : row.base);
  if (!option && !shift && caps && is_lower_letter(row.base.ch) && !row.base.dead) s = row.shift;
  if (control && !option && s.ch && !s.dead) {
    char16_t b = row.base.ch;
    if (b >= u'a' && b <= u'z') s = Slot{static_cast<char16_t>(b - u'a' + 1), kNone};
  }

  std::u16string produced;
  bool no_dead = options & kUCKeyTranslateNoDeadKeysMask;
  uint8_t pending = static_cast<uint8_t>(*dead_key_state);
  if (pending) {
    *dead_key_state = 0;
    if (s.dead && !no_dead) {
      // A second dead key: the first one is typed as its spacing form.
      produced.push_back(spacing_accent(pending));
      *dead_key_state = s.dead;
    } else if (s.ch == u' ') {
      produced.push_back(spacing_accent(pending));
    } else if (char16_t c = compose(pending, s.ch)) {
      produced.push_back(c);
    } else if (s.ch) {
      produced.push_back(spacing_accent(pending));
      produced.push_back(s.ch);
    }
  } else if (s.dead && !no_dead) {
    *dead_key_state = s.dead;
  } else if (s.ch) {
    produced.push_back(s.ch);
  }

  size_t n = std::min(produced.size(), max_len);
  for (size_t i = 0; i < n; ++i) out[i] = produced[i];
  *actual_len = n;
  return 0;
}

}  // namespace quillon::platform::host
