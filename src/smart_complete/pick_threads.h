// The threads that carry out a pick from the completion popup, each started
// by a command and ending after one delivery (none waits for a newer pick):
//   snippet pick thread     hides the popup, waits 100 ms, (popup picks in
//       line scope) selects the caret line, resolves the variables and
//       delivers in place of the counted characters; arms the undo unless
//       the text holds {{cursor}}; counts the use; emits "expand-snippet".
//   hotswap thread          hides, waits 100 ms, (line scope) selects the
//       caret line, pastes the result; arms the undo unless the text holds
//       {{cursor}}; pops "Swapped!".
//   template thread         hides, waits 100 ms, pastes the template's
//       clipboard contents; counts the use on success.
//   expand_snippet thread   hides, waits 100 ms, resolves and delivers the
//       given content; arms the undo only without {{cursor}}.
//   template creator        the context menu's "Add page to Templates": the
//       application in front before the menu gets the focus back, a click at
//       the menu's point, all text acquired, "open-template-creator" emitted.
// Threads belong to smart_complete_threads(). Waits come from core::clock().
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "clipboard/clipboard_data.h"
#include "core/result.h"
#include "core/thread_group.h"
#include "smart_complete/popup_state.h"

namespace quillon::smart_complete {

inline constexpr std::chrono::milliseconds kPickFocusWait{100};
inline constexpr std::chrono::milliseconds kLineSelectStep{15};
inline constexpr std::chrono::milliseconds kAfterLineSelect{50};
inline constexpr std::chrono::milliseconds kBeforeReturn{10};
inline constexpr std::chrono::milliseconds kReturnHold{5};

core::ThreadGroup& smart_complete_threads();

struct SnippetPick {
  std::string snippet_id;
  std::string content;
  uint64_t delete_count = 0;  // characters
  bool from_popup = false;    // opened on acquired text: the line or selection is replaced
  bool selection_only = false;
  bool multiline = false;
  bool rich_text = false;
  std::optional<LineRange> range;
};

// A hotswap entry picked from the popup: the finished text, pasted over the
// selection or, in line scope, over the caret line it selects first.
struct HotswapPick {
  std::string content;
  bool line_scope = false;
  bool multiline = false;
  std::optional<LineRange> range;
};

struct TemplatePick {
  std::string template_id;
  clipboard::ClipboardData clipboard_data;
  uint64_t delete_count = 0;
};

struct ExpandSnippet {
  std::string snippet_id;
  std::string content;
  uint64_t delete_count = 0;
};

void popup_snippet_pick_thread(SnippetPick pick);
void popup_template_expansion_thread(TemplatePick pick);
void hotswap_popup_expansion_thread(HotswapPick pick);
void popup_snippet_expansion_thread(ExpandSnippet e);
void context_menu_template_creator_thread();

// Start the threads above; the error when a thread cannot start.
core::Status snippet_pick_start(SnippetPick pick);
core::Status template_pick_start(TemplatePick pick);
core::Status hotswap_pick_start(HotswapPick pick);
core::Status expand_snippet_start(ExpandSnippet e);
core::Status template_creator_start();

}  // namespace quillon::smart_complete
