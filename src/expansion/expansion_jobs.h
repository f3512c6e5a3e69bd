// The expansion jobs: run on the hook-worker pool after the check (or the
// Tab partial match) chose an item. Each waits 20 ms for the user's
// delimiter to reach the application, then deletes the trigger and delivers
// through the connected pipelines (expansion_sources.h), arms the undo,
// counts the use and tells the front end. Synthetic input raised by a job is
// lowered by a scope guard, also when the job fails midway. The input hold
// opened with the job (when the check fired) ends once the text is in the
// field, or fails with the delivery.
//
// The password jobs paste the user name, Tab and the password (concealed)
// through the pasteboard, or play the entry's auto-login steps. Before each
// paste they check that the application in front is still the one the
// trigger was typed into; otherwise nothing more is pasted ("target changed
// — password not typed"). The pasteboard is given back after 1000 ms unless
// it no longer holds the text the job wrote last. No secret reaches a log.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clipboard/clipboard_data.h"
#include "core/clock.h"
#include "expansion/delivery/pasteboard_restore.h"
#include "expansion/expansion_sources.h"
#include "platform/macos/tap/input_hold.h"

namespace quillon::expansion {

inline constexpr std::chrono::milliseconds kJobSettleDelay{20};
inline constexpr char kPipelineNotInstalled[] = "expansion pipeline not installed";

struct SnippetExpansionRequest {
  std::string content;
  std::string trigger;
  std::string snippet_id;
  core::SteadyTime started{};
  uint64_t delete_count = 0;  // characters
  bool has_ocr = false;
  bool autotrim = false;
  bool rich_text = false;
  bool insert_whitespace = false;
  bool newline = false;
  bool partial = false;  // accepted with Tab: never arms the undo
  std::shared_ptr<platform::macos::InputHold> hold = nullptr;
};

struct TemplateExpansionRequest {
  std::string template_id;
  std::string preview;
  clipboard::ClipboardData clipboard_data;
  core::SteadyTime started{};
  uint64_t delete_count = 0;
  bool partial = false;
  std::shared_ptr<platform::macos::InputHold> hold = nullptr;
};

struct TextCommandRun {
  std::string trigger;
  std::optional<std::string> template_name;
  std::vector<std::string> parsers;
  uint64_t delete_count = 0;
  std::shared_ptr<platform::macos::InputHold> hold = nullptr;
};

// A password from the unprotected store (`id` set) or the vault.
struct PasswordExpansionRequest {
  std::optional<std::string> id;  // unprotected entries: counted after the job
  std::string password;
  std::optional<std::string> username;
  std::vector<autologin::AutoLoginStep> steps;  // automatic variants only
  core::SteadyTime started{};
  uint64_t delete_count = 0;  // characters: trigger (or word) and delimiter
  bool auto_insert_username = false;
  bool auto_submit = false;
  bool advanced_autologin = false;  // automatic variants only
  // The application in front when the trigger was typed; 0: not known, not checked.
  int32_t target_pid = 0;
  std::shared_ptr<platform::macos::InputHold> hold = nullptr;
};
inline constexpr std::chrono::milliseconds kPasswordRestoreDelay{1000};
inline constexpr std::chrono::milliseconds kBeforeUsernamePaste{10};
inline constexpr std::chrono::milliseconds kAroundTab{20};
inline constexpr std::chrono::milliseconds kBeforeAutoSubmit{30};
inline constexpr char kTargetChanged[] = "target changed — password not typed";

void unprotected_password_expansion_job(PasswordExpansionRequest r);
void vault_password_expansion_job(PasswordExpansionRequest r);
// Accepted with Tab: the pasteboard is saved before the Backspaces, no steps
// are played and the undo is never armed.
void partial_unprotected_password_expansion_job(PasswordExpansionRequest r);
void partial_vault_password_expansion_job(PasswordExpansionRequest r);

// The process id of the application in front, through the connected
// source; 0 when it is not known.
int32_t expansion_front_pid();

// The pastes of a login, shared with the popup's login threads: the user
// name (not concealed), Tab, then the password (concealed), each written
// with read-back verification and pasted with Command-V. Before each write
// the target is checked (kTargetChanged, WARN). The caller holds the
// text-acquisition lock and has captured the pasteboard.
struct LoginPaste {
  std::optional<std::string> username;  // pasted, then Tab, when set
  std::string_view password;
  int32_t target_pid = 0;               // 0: not checked
  std::string_view username_failed;     // the ERROR line of a failed user-name write
};
struct LoginPasteResult {
  bool delivered = false;      // the password was pasted
  bool wrote = false;          // a pasteboard write was made or attempted
  bool last_verified = false;  // ... and the last one read back right
  std::string last;            // the text written last
};
LoginPasteResult login_paste(const LoginPaste& paste);
// Schedules the pasteboard's restore after 1000 ms for what login_paste
// left: only while the pasteboard still holds the text written last; after
// a failed write whatever it holds; when nothing was written, only a
// snapshot inherited from an earlier expansion goes back. Wipes `result.last`.
void login_restore_schedule(const PasteboardCapture& capture, LoginPasteResult& result);
// Overwrites a secret's bytes and empties it.
void secret_wipe(std::string& s);

void snippet_expansion_job(SnippetExpansionRequest r);
void template_expansion_job(TemplateExpansionRequest r);
// Deletes the typed trigger, then runs the connected text-command transform.
void text_command_job(TextCommandRun r);
// Opens the genius builder through the connected genius_form_open. The
// check raised the form flag; without a builder it is lowered again.
void genius_trigger_job(GeniusRun r);

// Characters of a text after decoding HTML entities (rich-text snippets).
uint64_t html_text_char_count(std::string_view html);

}  // namespace quillon::expansion
