#include "snippets/snippet_from_selection.h"

#include <chrono>

#include "app/logger.h"
#include "auth/auth_session.h"
#include "core/clock.h"
#include "core/thread.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/inject/synthetic_input.h"
#include "platform/macos/pasteboard/pasteboard_access.h"
#include "platform/macos/tap/key_codes.h"
#include "platform/macos/textacq/text_acquisition.h"
#include "shell/ipc_events.h"
#include "snippets/snippet_stash.h"

namespace quillon::snippets {

namespace {

namespace mac = platform::macos;
using std::chrono::milliseconds;

constexpr milliseconds kCopyStartDelay{50};
constexpr milliseconds kCopyRetryDelay{150};
constexpr milliseconds kCopyPollInterval{10};
constexpr int kCopyAttempts = 3;
constexpr int kCopyPolls = 15;

// One Command-C, then the change count polled until it moves.
bool copy_attempt(int64_t before) {
  {
    mac::SyntheticInputScope injecting;
    (void)mac::mac_key_tap_repeat(mac::kKeyCodeC, mac::kFlagMaskCommand, 1);
  }
  for (int i = 0; i < kCopyPolls; ++i) {
    core::clock().sleep_for(kCopyPollInterval);
    if (mac::pasteboard_change_count() != before) return true;
  }
  return false;
}

}  // namespace

core::Status snippet_creator_open(const std::string& content) {
  shell::emit(kOpenSnippetCreatorEvent, nlohmann::json{{"content", content}});
  return {};
}

void snippet_creation_from_selection_run() {
  snippet_creation_from_selection_run(
      []() -> core::Result<SelectedText> {
        auto got = mac::textacq_get_selected_text(false);
        if (!got) return core::err(got.error());
        return SelectedText{got->text, got->method};
      },
      snippet_creator_open);
}

core::Status trigger_snippet_creation_from_selection() {
  if (!auth::session_verified_recently()) return core::err("Not authenticated");
  return snippet_from_selection_threads().spawn([] { snippet_creation_from_selection_run(); });
}

core::ThreadGroup& snippet_from_selection_threads() {
  static auto* g = new core::ThreadGroup("snippet-from-selection");  // never destroyed
  return *g;
}

void snippet_creator_from_copy() {
  core::clock().sleep_for(kCopyStartDelay);
  const int64_t before = mac::pasteboard_change_count();
  bool copied = false;
  for (int attempt = 0; attempt < kCopyAttempts && !copied; ++attempt) {
    if (attempt > 0) core::clock().sleep_for(kCopyRetryDelay);
    copied = copy_attempt(before);
  }
  if (!copied)
    app::session_log_line(app::LogLevel::Warn, "expansion", "create-snippet: Cmd+C copied nothing (no selection?)");
  auto text = mac::pasteboard_string_for_type(mac::kTypePlainText);
  if (!text) return;
  (void)snippet_creator_open(*text);
}

}  // namespace quillon::snippets
