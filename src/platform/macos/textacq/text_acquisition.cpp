#include "platform/macos/textacq/text_acquisition.h"

#include <algorithm>
#include <cctype>

#include "app/logger.h"
#include "core/clock.h"
#include "core/utf8.h"
#include "platform/macos/ax/ax_elements.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/pasteboard/clipboard_text.h"
#include "platform/macos/pasteboard/clipboard_write.h"
#include "platform/macos/pasteboard/pasteboard_access.h"
#include "platform/macos/tap/key_codes.h"
#include "platform/macos/workspace/running_apps.h"

namespace quillon::platform::macos {

namespace {

constexpr std::string_view kTarget = "textacq";

void debug(std::string_view line) {
  if (app::log_enabled(app::LogLevel::Debug)) app::session_log_line(app::LogLevel::Debug, kTarget, line);
}

// Which text an acquisition reads.
enum class Acquire { Selection, AllText };

// The native attempts, which this platform does not have.

void native_attempts(Acquire what) {
  const bool all_text = what == Acquire::AllText;
  if (!app::log_enabled(app::LogLevel::Debug)) return;
  const std::string cls, control;  // no window classes on macOS
  debug(std::string(all_text ? "get_all_text" : "get_selected_text") + ": class='" + cls + "' control='" +
        control + "'");
  if (is_edit_control_class(cls)) {
    debug(all_text ? "Trying Win32 WM_GETTEXT on Edit control..." : "Trying Win32 EM_GETSEL on Edit control...");
    debug("Win32 failed: Win32 not available on this platform");
  }
  debug(all_text ? "Trying UIA TextPattern DocumentRange..." : "Trying UIA TextPattern GetSelection...");
  debug("UIA failed: UIA not available on this platform");
  debug(all_text ? "Falling back to clipboard (Ctrl+A + Ctrl+C)..." : "Falling back to clipboard (Ctrl+C)...");
}

// Command-C, with the synthetic-input state raised around it unless it already was.
core::Status post_copy() {
  SyntheticInputScope raised;
  return mac_key_tap_repeat(kKeyCodeC, kFlagMaskCommand, 1);
}

size_t char_count(const std::string& s) { return core::utf8_to_u32(s).size(); }

TextAcquisition finish(std::string text) {
  debug("Clipboard fallback got " + std::to_string(char_count(text)) + " chars");
  return {std::move(text), "clipboard"};
}

void sleep(std::chrono::milliseconds d) { core::clock().sleep_for(d); }

}  // namespace

std::mutex& textacq_mutex() {
  static auto* m = new std::mutex;
  return *m;
}

std::unique_lock<std::mutex> textacq_lock() { return std::unique_lock(textacq_mutex()); }

bool is_edit_control_class(std::string_view class_name) {
  if (class_name.empty()) return false;
  std::string lower(class_name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == "edit" || lower == "richedit20w" || lower == "richedit50w" || lower.rfind("richedit", 0) == 0;
}

bool textacq_files_on_pasteboard() {
  if (!pasteboard_types_check()) return false;
  debug("clipboard holds image/file content the snapshot can't round-trip \u2014 clipboard fallback skipped");
  return true;
}

ClipboardWait textacq_wait_clipboard_change(int64_t before) {
  auto start = core::clock().now();
  bool saw_empty = false, changed = false;
  uint32_t reference = static_cast<uint32_t>(before);
  for (;;) {
    int64_t count = pasteboard_change_count();
    if (static_cast<uint32_t>(count) != reference) {
      for (int attempt = 0; attempt < kTextacqReadAttempts; ++attempt) {
        auto text = clipboard_get_text();
        if (!text) {
          sleep(kTextacqPoll);
          continue;
        }
        if (!text->empty()) {
          return {.text = *text, .change_count = static_cast<uint32_t>(pasteboard_change_count()), .changed = true};
        }
        saw_empty = true;
        break;
      }
      changed = true;
      reference = static_cast<uint32_t>(count);
    }
    if (core::clock().now() - start <= kTextacqWaitLimit) {
      sleep(kTextacqPoll);
      continue;
    }
    break;
  }
  if (!changed) return {.change_count = static_cast<uint32_t>(before)};
  auto last = clipboard_get_text();
  uint32_t now = static_cast<uint32_t>(pasteboard_change_count());
  if (last) return {.text = *last, .change_count = now, .changed = true};
  return {.change_count = now, .changed = true, .readable = saw_empty};
}

bool textacq_should_restore(const ClipboardWait& wait) {
  if (!wait.changed) return false;
  if (!wait.readable) {
    app::session_log_line(app::LogLevel::Warn, kTarget,
                          "clipboard changed after Ctrl+C but could not be read \u2014 restore skipped (content "
                          "unknown)");
    return false;
  }
  uint32_t current = static_cast<uint32_t>(pasteboard_change_count());
  if (current == wait.change_count) return true;
  app::session_log_line(app::LogLevel::Info, kTarget,
                        "clipboard written by a third party during acquisition (seq " +
                            std::to_string(wait.change_count) + " -> " + std::to_string(current) +
                            ") \u2014 restore skipped");
  return false;
}

void textacq_restore(const std::optional<clipboard::ClipboardData>& snapshot, const ClipboardWait& wait) {
  if (snapshot && textacq_should_restore(wait)) (void)clipboard_write_data(*snapshot);
}

core::Result<TextAcquisition> textacq_get_selected_text(bool allow_over_files) {
  native_attempts(Acquire::Selection);
  std::string text;
  if (allow_over_files && pasteboard_types_check()) {
    auto lock = textacq_lock();
    clipboard::ClipboardData snapshot = pasteboard_read_items();
    int64_t before = pasteboard_change_count();
    if (auto st = post_copy(); !st.ok()) return core::err(st.error());
    ClipboardWait wait = textacq_wait_clipboard_change(before);
    if (textacq_should_restore(wait)) {
      auto st = clipboard_write_data(snapshot);
      if (st.ok()) {
        app::session_log_line(app::LogLevel::Info, kTarget,
                              "copy fallback over a file/image clipboard \u2014 clipboard restored");
      } else {
        app::session_log_line(app::LogLevel::Warn, kTarget, "copy fallback: clipboard restore failed: " + st.error());
      }
    }
    text = std::move(wait.text);
  } else {
    auto lock = textacq_lock();
    if (!textacq_files_on_pasteboard()) {
      clipboard::ClipboardData snapshot = pasteboard_read_items();
      int64_t before = pasteboard_change_count();
      if (auto st = post_copy(); !st.ok()) return core::err(st.error());
      ClipboardWait wait = textacq_wait_clipboard_change(before);
      textacq_restore(snapshot, wait);
      text = std::move(wait.text);
    }
  }
  return finish(std::move(text));
}

TextAcquisition textacq_get_all_text() {
  native_attempts(Acquire::AllText);
  std::string text;
  {
    auto lock = textacq_lock();
    if (!textacq_files_on_pasteboard()) {
      clipboard::ClipboardData snapshot = pasteboard_read_items();
      SyntheticInputScope raised;
      (void)inject_post_input(KeyPress{Key::MetaLeft});
      sleep(kSelectAllStep);
      (void)inject_post_input(KeyPress{Key::KeyA});
      sleep(kSelectAllStep);
      (void)inject_post_input(KeyRelease{Key::KeyA});
      sleep(kSelectAllStep);
      (void)inject_post_input(KeyRelease{Key::MetaLeft});
      sleep(kSelectAllSettle);
      int64_t before = pasteboard_change_count();
      (void)inject_post_input(KeyPress{Key::MetaLeft});
      sleep(kSelectAllStep);
      (void)inject_post_input(KeyPress{Key::KeyC});
      sleep(kSelectAllStep);
      (void)inject_post_input(KeyRelease{Key::KeyC});
      sleep(kSelectAllStep);
      (void)inject_post_input(KeyRelease{Key::MetaLeft});
      raised.release();
      ClipboardWait wait = textacq_wait_clipboard_change(before);
      textacq_restore(snapshot, wait);
      text = std::move(wait.text);
    }
  }
  return finish(std::move(text));
}

std::optional<std::string> focused_element_role(int32_t pid) {
  if (pid == 0 || ax_recently_missed(pid)) return std::nullopt;
  AxElement app = host::ax_create_application(pid);
  host::ax_set_messaging_timeout(app, kFocusedRoleTimeout);
  auto focused = ax_copy_attribute_result(app, "AXFocusedUIElement");
  auto* value = std::get_if<AxValue>(&focused);
  if (!value) return std::nullopt;
  auto* element = std::get_if<AxElement>(value);
  if (!element) return std::nullopt;
  AxElement field = *element;
  host::ax_set_messaging_timeout(field, kFocusedRoleTimeout);
  auto role = ax_copy_attribute(field, "AXRole");
  if (!role) return std::nullopt;
  auto* s = std::get_if<std::string>(&*role);
  if (!s) return std::nullopt;
  return *s;
}

void restore_frontmost_app() {
  int32_t pid = previous_frontmost_pid();
  if (pid > 0) focus_hand_back_on_main(pid);
}

}  // namespace quillon::platform::macos
