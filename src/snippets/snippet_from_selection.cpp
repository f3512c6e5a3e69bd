#include "snippets/snippet_from_selection.h"

#include <string>

#include <nlohmann/json.hpp>

#include "app/logger.h"
#include "auth/auth_session.h"
#include "core/thread.h"
#include "platform/macos/textacq/text_acquisition.h"
#include "shell/ipc_events.h"

namespace quillon::snippets {

namespace {

size_t utf8_chars(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

void snippet_creation_from_selection_run() {
  auto got = platform::macos::textacq_get_selected_text(false);
  if (!got) {
    app::session_log_line(app::LogLevel::Warn, "textacq", "add-to-snippet: acquisition failed: " + got.error());
    return;
  }
  app::session_log_line(app::LogLevel::Debug, "textacq",
                        "add-to-snippet: got " + std::to_string(utf8_chars(got->text)) + " chars via '" +
                            got->method + "'");
  shell::emit("open-snippet-creator", {{"content", got->text}});
}

core::Status trigger_snippet_creation_from_selection() {
  if (!auth::session_verified_recently()) return core::err("Not authenticated");
  return core::spawn_detached("snippet-from-selection", snippet_creation_from_selection_run);
}

}  // namespace quillon::snippets
