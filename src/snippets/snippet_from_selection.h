// Creation of a snippet from the selection, two ways that end alike: the
// command acquires the selected text through the platform's text
// acquisition; the create-snippet shortcut copies the selection with
// Command-C and reads the pasteboard. Both send the text to the pages as
// "open-snippet-creator" {"content": text} (snippet_creator_open), where the
// snippet editor opens pre-filled; nothing is stored until the user saves.
#pragma once

#include <string>

#include "core/result.h"
#include "core/thread_group.h"

namespace quillon::snippets {

inline constexpr char kOpenSnippetCreatorEvent[] = "open-snippet-creator";

// The command body: refuses with "Not authenticated" when no sign-in is
// verified, otherwise starts the acquisition thread and answers at once.
core::Status trigger_snippet_creation_from_selection();

// The thread's work (tests call it directly).
void snippet_creation_from_selection_run();
// The acquisition threads (shutdown and tests wait for them).
core::ThreadGroup& snippet_from_selection_threads();

// Emits "open-snippet-creator" {"content": content} to every window.
core::Status snippet_creator_open(const std::string& content);

// The create-snippet shortcut's job (hook-worker pool): after 50 ms, up to
// three Command-C presses (150 ms apart), each followed by 15 polls of the
// pasteboard's change count 10 ms apart; a changed count ends the attempts.
// When none changed it, WARN "create-snippet: Cmd+C copied nothing (no
// selection?)" and goes on with what the pasteboard holds. Then the
// pasteboard's text opens the creator; without text on the pasteboard
// nothing is sent. Command-C goes out with the synthetic-input state raised
// for its posting only.
void snippet_creator_from_copy();

}  // namespace quillon::snippets
