// The focused text field of a simulated application: it applies the key
// events that reach it as a Mac text field does. Characters come from the
// event's Unicode string when the poster set one, otherwise from the current
// keyboard layout (with dead keys). It answers Backspace, forward Delete, the
// arrows (Shift extends the selection; Command goes to line or text ends,
// Option by word),
// Return, Tab (Shift+Tab removes a leading tab of the caret's line), and
// Command-A/C/V/X/Z (Command-Shift-Z redoes) against the
// application pasteboard. Positions count characters (code points).
//
// Not thread-safe: its application guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/event.h"

namespace quillon::platform::host {

// How an application's field answers Command-C: `ignore_copy` leaves the
// pasteboard alone (an application that does not copy); `copy_line_when_empty`
// copies the caret's whole line when nothing is selected, as some editors do.
struct TextFieldOptions {
  bool ignore_copy = false;
  bool copy_line_when_empty = false;
};

class TextField {
 public:
  explicit TextField(const std::string& utf8 = {}, TextFieldOptions options = {});

  void apply(const Event& e);

  std::string text() const;
  // Changes the applied events made to the text so far (a count that grows
  // with each edit; compare two readings).
  uint64_t changes() const { return changes_; }
  // [start, end) in characters, start <= end.
  std::pair<size_t, size_t> selection() const;
  // Selects [start, end), clamped to the text (an Accessibility range write).
  void select(size_t start, size_t end);
  // The pointer's selections: from a fixed end (the press, or the selection's
  // anchor for Shift-click) to the caret, which may lie before it; the word
  // under a character (a double click). Clamped to the text.
  void select_from(size_t anchor, size_t caret);
  void select_word_at(size_t pos);
  size_t anchor() const { return anchor_; }

 private:
  struct Snapshot {
    std::u32string text;
    size_t anchor, caret;
  };
  void insert(const std::u32string& s, bool typing);
  void erase_range(size_t from, size_t to);
  void push_undo(bool typing);
  void move_caret(size_t to, bool extend);
  size_t line_start(size_t pos) const;
  size_t line_end(size_t pos) const;
  // Option+Left: the start of the word before pos; Option+Right: the end of
  // the word after it.
  size_t word_start_before(size_t pos) const;
  size_t word_end_after(size_t pos) const;
  void key_down(const Event& e);
  void command_key(char16_t c, bool shift);

  TextFieldOptions options_;
  std::u32string text_;
  size_t anchor_ = 0;
  size_t caret_ = 0;
  uint32_t dead_key_state_ = 0;
  bool last_edit_was_typing_ = false;
  uint64_t changes_ = 0;
  std::vector<Snapshot> undo_, redo_;
};

}  // namespace quillon::platform::host
