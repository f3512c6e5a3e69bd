// Creation of a snippet from the selection: the text selected in the
// frontmost application is acquired on a thread of its own and sent to the
// pages as "open-snippet-creator" {"content": text}, where the snippet editor
// opens pre-filled; nothing is stored until the user saves.
#pragma once

#include "core/result.h"
#include "core/thread_group.h"

namespace quillon::snippets {

// The command body: refuses with "Not authenticated" when no sign-in is
// verified, otherwise starts the acquisition thread and answers at once.
core::Status trigger_snippet_creation_from_selection();

// The thread's work (tests call it directly).
void snippet_creation_from_selection_run();
// The acquisition threads (shutdown and tests wait for them).
core::ThreadGroup& snippet_from_selection_threads();

}  // namespace quillon::snippets
