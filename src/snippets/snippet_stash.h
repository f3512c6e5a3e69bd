// The stash (a snippet without trigger, filed in the system folder
// "__system_stashed__"), the start-up re-filing that keeps exactly the stash
// candidates in that folder, and the work of creating a snippet from the
// selected text. Any thread except where noted.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/result.h"
#include "snippets/snippet_data.h"

namespace quillon::snippets {

// Creates a stashed snippet (empty abbreviation, no aliases, no title, no
// tags) holding `content`; creates the system folder first when missing.
// "Not authenticated" without a recently verified sign-in.
core::Result<Snippet> snippet_stash(const std::string& content, const std::optional<std::string>& name, bool rich);
// The command body: "isRichText" absent means false.
core::Result<Snippet> stash_snippet_command(const std::string& content, const std::optional<std::string>& name,
                                            const std::optional<bool>& rich);

// The start-up re-filing, run once by the start-up sequence right after the
// store is first loaded. Failures are logged; start-up goes on.
void stash_reconcile();

// The same two start-up steps on a thread of its own, which `spawn` starts
// with the body it is given: the store's first load, then the re-filing of
// the value read before any other thread sees it (every reader and writer of
// the store waits until then), then its save and log lines as above.
// Returns once the thread holds the store; spawn's error is answered and
// nothing else is done.
core::Status snippets_store_init_in_background(const std::function<core::Status(std::function<void()>)>& spawn);

// Creation from the selection, the work of the thread that the command
// `trigger_snippet_creation_from_selection` starts: acquires the selected
// text with `acquire` (answering the text and the acquisition method's name,
// or an error) and opens the snippet creator with it through `open_creator`
// (snippet_creator_open in the program). Text acquisition belongs to the
// platform layer, which the caller passes in.
struct SelectedText {
  std::string text;
  std::string method;
};
void snippet_creation_from_selection_run(
    const std::function<core::Result<SelectedText>()>& acquire,
    const std::function<core::Status(const std::string& content)>& open_creator);

}  // namespace quillon::snippets
