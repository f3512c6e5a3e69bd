#include "snippets/snippet_from_selection.h"

#include "auth/auth_session.h"
#include "core/thread.h"
#include "platform/macos/textacq/text_acquisition.h"
#include "shell/ipc_events.h"
#include "snippets/snippet_stash.h"

namespace quillon::snippets {

void snippet_creation_from_selection_run() {
  snippet_creation_from_selection_run(
      []() -> core::Result<SelectedText> {
        auto got = platform::macos::textacq_get_selected_text(false);
        if (!got) return core::err(got.error());
        return SelectedText{got->text, got->method};
      },
      [](const std::string& event, const nlohmann::json& payload) -> core::Status {
        shell::emit(event, payload);
        return {};
      });
}

core::Status trigger_snippet_creation_from_selection() {
  if (!auth::session_verified_recently()) return core::err("Not authenticated");
  return snippet_from_selection_threads().spawn([] { snippet_creation_from_selection_run(); });
}

core::ThreadGroup& snippet_from_selection_threads() {
  static auto* g = new core::ThreadGroup("snippet-from-selection");  // never destroyed
  return *g;
}

}  // namespace quillon::snippets
