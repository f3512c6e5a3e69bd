// The text the user has selected in the focused application, or all the text
// of its focused field, taken through the pasteboard: snapshot, Command-C (or
// Command-A then Command-C) as marked synthetic input, wait for the change
// count to move, read the text, and put the user's pasteboard back unless
// another program wrote to it meanwhile or the new contents were unreadable.
// The native paths of other platforms (window-class queries, UI-automation
// text patterns) are absent here and only say so in the debug log.
//
// Callers run on worker threads; textacq_mutex serialises acquisitions, and
// the expansion, password and editing round trips take it too. Waits go
// through core::clock().
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "clipboard/clipboard_data.h"
#include "core/result.h"

namespace quillon::platform::macos {

inline constexpr std::chrono::milliseconds kTextacqPoll{5};
inline constexpr std::chrono::milliseconds kTextacqWaitLimit{299};
inline constexpr int kTextacqReadAttempts = 10;
inline constexpr std::chrono::milliseconds kSelectAllStep{20};
inline constexpr std::chrono::milliseconds kSelectAllSettle{100};
inline constexpr double kFocusedRoleTimeout = 0.15;

struct TextAcquisition {
  std::string text;
  std::string method;  // "clipboard"
};

struct ClipboardWait {
  std::string text{};
  uint32_t change_count = 0;
  bool changed = false;
  bool readable = true;
};

std::mutex& textacq_mutex();
std::unique_lock<std::mutex> textacq_lock();

// allow_over_files: proceed over images or files on the pasteboard and put them back.
core::Result<TextAcquisition> textacq_get_selected_text(bool allow_over_files);
TextAcquisition textacq_get_all_text();
ClipboardWait textacq_wait_clipboard_change(int64_t before);
bool textacq_should_restore(const ClipboardWait& wait);
void textacq_restore(const std::optional<clipboard::ClipboardData>& snapshot, const ClipboardWait& wait);
bool textacq_files_on_pasteboard();
bool is_edit_control_class(std::string_view class_name);
// The AXRole of the application's focused element.
std::optional<std::string> focused_element_role(int32_t pid);
// Hands the focus back to the application the context menu recorded.
void restore_frontmost_app();

}  // namespace quillon::platform::macos
