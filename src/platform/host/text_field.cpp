#include "platform/host/text_field.h"

#include <cctype>
#include <cwctype>

#include <algorithm>

#include "platform/host/app_pasteboard.h"
#include "platform/host/keyboard_layout.h"
#include "core/utf8.h"

namespace quillon::platform::host {

namespace {
constexpr size_t kUndoDepth = 100;
// The most characters the undo (and redo) history keeps in all: each step is
// a whole copy of the text, so a long text would otherwise make a hundred
// copies of itself. The oldest steps go first; a text longer than this is
// not kept at all (its change cannot be undone), as an editor bounds its
// history.
constexpr size_t kUndoChars = size_t{1} << 20;

// Appends a step, keeping the history within its depth and its characters.
template <class Step>
void history_push(std::vector<Step>& steps, Step step) {
  if (step.text.size() > kUndoChars) {
    steps.clear();
    return;
  }
  steps.push_back(std::move(step));
  size_t chars = 0;
  for (const auto& s : steps) chars += s.text.size();
  size_t drop = steps.size() > kUndoDepth ? steps.size() - kUndoDepth : 0;
  for (size_t i = 0; i < drop; ++i) chars -= steps[i].text.size();
  while (chars > kUndoChars) chars -= steps[drop++].text.size();
  steps.erase(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(drop));
}

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xF700 && c <= 0xF8FF);
}

// The character a key gives on the current layout with no modifiers: what
// Command shortcuts match against.
char16_t plain_character(uint16_t keycode) {
  auto source = copy_current_keyboard_layout_input_source();
  if (!source || !source->layout_data) return 0;
  uint32_t dead = 0;
  size_t n = 0;
  char16_t buf[4];
  uc_key_translate(*source->layout_data, keycode, kUCKeyActionDown, 0, keyboard_hardware_type(),
                   kUCKeyTranslateNoDeadKeysMask, &dead, 4, &n, buf);
  return n == 1 ? buf[0] : 0;
}
}  // namespace

TextField::TextField(const std::string& utf8, TextFieldOptions options)
    : options_(options), text_(core::utf8_to_u32(utf8)) {
  anchor_ = caret_ = text_.size();
}

void TextField::select(size_t start, size_t end) {
  anchor_ = std::min(start, text_.size());
  caret_ = std::min(std::max(start, end), text_.size());
  last_edit_was_typing_ = false;
}

void TextField::select_from(size_t anchor, size_t caret) {
  anchor_ = std::min(anchor, text_.size());
  caret_ = std::min(caret, text_.size());
  last_edit_was_typing_ = false;
}

std::string TextField::text() const { return core::u32_to_utf8(text_); }

std::pair<size_t, size_t> TextField::selection() const {
  return {std::min(anchor_, caret_), std::max(anchor_, caret_)};
}

// Each edit counts itself as a change where it changes the text: a copy of
// the whole text to compare at every key would cost a long text's length
// for each typed character.
void TextField::apply(const Event& e) {
  if (e.type() != kEventKeyDown) return;
  key_down(e);
}

void TextField::push_undo(bool typing) {
  if (!(typing && last_edit_was_typing_)) history_push(undo_, Snapshot{text_, anchor_, caret_});
  redo_.clear();
  last_edit_was_typing_ = typing;
}

void TextField::insert(const std::u32string& s, bool typing) {
  push_undo(typing);
  auto [from, to] = selection();
  if (from != to || !s.empty()) ++changes_;
  text_.replace(from, to - from, s);
  anchor_ = caret_ = from + s.size();
}

void TextField::erase_range(size_t from, size_t to) {
  if (from >= to) return;
  push_undo(false);
  text_.erase(from, to - from);
  ++changes_;
  anchor_ = caret_ = from;
  // A long text deleted gives its room back, as the field's owner would.
  if (text_.capacity() > 2 * text_.size() + kUndoChars) text_.shrink_to_fit();
}

void TextField::move_caret(size_t to, bool extend) {
  caret_ = std::min(to, text_.size());
  if (!extend) anchor_ = caret_;
  last_edit_was_typing_ = false;
}

size_t TextField::line_start(size_t pos) const {
  while (pos > 0 && text_[pos - 1] != U'\n') --pos;
  return pos;
}

size_t TextField::line_end(size_t pos) const {
  while (pos < text_.size() && text_[pos] != U'\n') ++pos;
  return pos;
}

void TextField::command_key(char16_t c, bool shift) {
  auto [from, to] = selection();
  switch (c) {
    case u'a':
      anchor_ = 0;
      caret_ = text_.size();
      last_edit_was_typing_ = false;
      break;
    case u'c':
      if (options_.ignore_copy) break;
      if (from < to) {
        app_pasteboard_set_text(core::u32_to_utf8(text_.substr(from, to - from)));
      } else if (options_.copy_line_when_empty) {
        size_t b = line_start(caret_), e = line_end(caret_);
        app_pasteboard_set_text(core::u32_to_utf8(text_.substr(b, e - b)) + "\n");
      }
      break;
    case u'x':
      if (from < to) {
        app_pasteboard_set_text(core::u32_to_utf8(text_.substr(from, to - from)));
        erase_range(from, to);
      }
      break;
    case u'v':
      if (auto t = app_pasteboard_get_text()) insert(core::utf8_to_u32(*t), false);
      break;
    case u'z': {
      auto& from_stack = shift ? redo_ : undo_;
      auto& to_stack = shift ? undo_ : redo_;
      if (from_stack.empty()) break;
      Snapshot s = std::move(from_stack.back());
      from_stack.pop_back();
      if (text_ != s.text) ++changes_;
      history_push(to_stack, Snapshot{std::move(text_), anchor_, caret_});
      text_ = std::move(s.text);
      anchor_ = s.anchor;
      caret_ = s.caret;
      last_edit_was_typing_ = false;
      break;
    }
    default:
      break;
  }
}

namespace {
// Letters and digits make words; everything else separates them.
bool word_char(char32_t c) { return c >= 0x80 ? !std::iswspace(static_cast<wint_t>(c)) && !std::iswpunct(static_cast<wint_t>(c)) : std::isalnum(static_cast<int>(c)) != 0; }
}  // namespace

size_t TextField::word_start_before(size_t pos) const {
  while (pos > 0 && !word_char(text_[pos - 1])) --pos;
  while (pos > 0 && word_char(text_[pos - 1])) --pos;
  return pos;
}

size_t TextField::word_end_after(size_t pos) const {
  while (pos < text_.size() && !word_char(text_[pos])) ++pos;
  while (pos < text_.size() && word_char(text_[pos])) ++pos;
  return pos;
}

void TextField::key_down(const Event& e) {
  const uint64_t flags = e.flags();
  const bool shift = flags & kFlagShift, command = flags & kFlagCommand,
             control = flags & kFlagControl, option = flags & kFlagOption;
  const uint16_t keycode = static_cast<uint16_t>(e.integer_field(kFieldKeyboardKeycode));
  auto [from, to] = selection();

  if (command) {
    switch (keycode) {
      case 123: move_caret(line_start(caret_), shift); return;
      case 124: move_caret(line_end(caret_), shift); return;
      case 126: move_caret(0, shift); return;
      case 125: move_caret(text_.size(), shift); return;
      default: break;
    }
    char16_t c = plain_character(keycode);
    if (c >= u'A' && c <= u'Z') c = c - u'A' + u'a';
    command_key(c, shift);
    return;
  }

  if (option && (keycode == 123 || keycode == 124)) {
    move_caret(keycode == 123 ? word_start_before(caret_) : word_end_after(caret_), shift);
    return;
  }

  switch (keycode) {
    case 51:  // Backspace
      if (from < to) erase_range(from, to);
      else if (caret_ > 0) erase_range(caret_ - 1, caret_);
      dead_key_state_ = 0;
      return;
    case 117:  // forward Delete
      if (from < to) erase_range(from, to);
      else if (caret_ < text_.size()) erase_range(caret_, caret_ + 1);
      return;
    case 123:  // Left
      if (!shift && from < to) move_caret(from, false);
      else move_caret(caret_ > 0 ? caret_ - 1 : 0, shift);
      return;
    case 124:  // Right
      if (!shift && from < to) move_caret(to, false);
      else move_caret(caret_ + 1, shift);
      return;
    case 126: {  // Up: same column on the line above, or the text start
      size_t ls = line_start(caret_);
      if (ls == 0) { move_caret(0, shift); return; }
      size_t col = caret_ - ls, prev = line_start(ls - 1);
      move_caret(std::min(prev + col, ls - 1), shift);
      return;
    }
    case 125: {  // Down
      size_t le = line_end(caret_);
      if (le == text_.size()) { move_caret(text_.size(), shift); return; }
      size_t col = caret_ - line_start(caret_), next = le + 1;
      move_caret(std::min(next + col, line_end(next)), shift);
      return;
    }
    case 36:
    case 76:
      insert(U"\n", true);
      return;
    case 48:
      if (!shift) {
        insert(U"\t", true);
        return;
      }
      // Shift+Tab outdents the caret's line by one leading tab, as editors do.
      if (size_t ls = line_start(caret_); ls < text_.size() && text_[ls] == U'\t') {
        push_undo(false);
        text_.erase(ls, 1);
        ++changes_;
        if (anchor_ > ls) --anchor_;
        if (caret_ > ls) --caret_;
      }
      return;
    default:
      break;
  }
  if (control) return;

  std::u32string chars;
  if (!e.unicode_string().empty()) {
    chars = core::u16_to_u32(e.unicode_string());
  } else {
    auto source = copy_current_keyboard_layout_input_source();
    if (!source || !source->layout_data) return;
    uint32_t mods = (shift ? 2 : 0) | ((flags & kFlagCapsLock) ? 4 : 0) | (option ? 8 : 0);
    char16_t buf[8];
    size_t n = 0;
    if (uc_key_translate(*source->layout_data, keycode, kUCKeyActionDown, mods,
                         keyboard_hardware_type(), 0, &dead_key_state_, 8, &n, buf) != 0) {
      return;
    }
    chars = core::u16_to_u32(std::u16string_view(buf, n));
  }
  chars.erase(std::remove_if(chars.begin(), chars.end(), is_control), chars.end());
  if (!chars.empty()) insert(chars, true);
}

void TextField::select_word_at(size_t pos) {
  pos = std::min(pos, text_.size());
  // The character under the pointer, or the one before it at a word's end.
  size_t at = pos;
  if (!(at < text_.size() && word_char(text_[at])) && at > 0 && word_char(text_[at - 1])) --at;
  if (!(at < text_.size() && word_char(text_[at]))) {
    select(pos, pos);
    return;
  }
  size_t start = at, end = at;
  while (start > 0 && word_char(text_[start - 1])) --start;
  while (end < text_.size() && word_char(text_[end])) ++end;
  select(start, end);
}

}  // namespace quillon::platform::host
