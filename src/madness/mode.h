// The modal editing mode ("madness"): while active it owns the keyboard
// (modal layer 1); the keyboard hook hands every key press to
// madness_handle_key, the parser turns keys into commands and each command
// types into the application in front, most of them on a short-lived action
// thread. Keys typed while an action runs are queued (16 entries, held keys
// folded) and replayed in order once it ends, so none is lost or reordered.
// The command overlays show the state on every display ("madness-state",
// "madness-highlights").
//
// Enter and exit are guarded by the atomic active flag and may run on any
// thread; madness_handle_key runs on the hook's worker for live keys and on
// the thread that ended an action for replayed ones. Only one action runs at
// a time, and replay never overlaps an action.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/thread_group.h"
#include "madness/commands.h"
#include "platform/macos/tap/key.h"

namespace quillon::shell {
class App;
}

namespace quillon::madness {

// A word found on screen, in global pixels.
struct ScopeWord {
  std::string text;
  int32_t x = 0, y = 0, w = 0, h = 0;
};

// A word of a labelled query with its label: typing the label picks it.
struct LabelledWord {
  ScopeWord word;
  std::string label;
};

bool madness_active();
uint32_t madness_actions_in_flight();
core::ThreadGroup& madness_threads();

void madness_enter(shell::App& app);
void madness_exit(shell::App& app);
// The toggle of the shortcut and the chord: exit when active, else enter.
void madness_toggle(shell::App& app);

struct MadnessKey {
  platform::macos::Key key;
  uint32_t payload = 0;
  std::optional<char32_t> ch;
  bool ctrl = false, alt = false, shift = false, cmd = false, space = false;
};
void madness_handle_key(const MadnessKey& k, shell::App& app, bool replayed);

void madness_run_command(const MadnessCommand& c, shell::App& app);
// The end of every action thread: repeats, then replays queued keys.
void madness_action_done();

// The parser is collecting query text (QInput, PendingVerbQ, QBetweenA/B).
bool madness_in_query_input();
MadnessParserState madness_parser_state();

// "madness-state" to every command overlay.
void madness_emit_state();
// "madness-highlights" with the given rectangles (none: cleared).
void madness_emit_highlights(const std::vector<ScopeWord>& words, std::optional<size_t> selected,
                             const std::vector<std::string>& labels, const std::vector<size_t>& anchors);

// The words the cache probe found on screen (shared with highlight mode).
void madness_screen_scope_set(std::optional<std::vector<ScopeWord>> words);
std::optional<std::vector<ScopeWord>> madness_screen_scope();
// The scope's words with each one's folded text beside it, so that a
// keystroke's match folds only the query.
struct FoldedScope {
  std::vector<ScopeWord> words;
  std::vector<std::string> folded;  // fold_text_for_match of each word's text
};
FoldedScope madness_fold_scope(std::vector<ScopeWord> words);
// The screen-text scope, folded once when it was set; null when there is none.
std::shared_ptr<const FoldedScope> madness_screen_scope_folded();
// madness_match_words over a folded scope: the same words in the same order.
std::vector<ScopeWord> madness_match_folded(const FoldedScope& scope, const std::string& query);
// The capture generation: a capture that started before it changed is stale.
uint32_t madness_capture_gen();
// The words of the query scope whose folded text contains the folded query.
std::vector<ScopeWord> madness_match_words(const std::vector<ScopeWord>& scope, const std::string& query);
// Which of a query's matches its preview selects for the count n (0 counts
// as 1): with the caret's bottom-left point known, the n-th of the boxes
// whose vertical middle lies at or below the caret's bottom edge, the last
// of them when there are fewer; otherwise (or when none lies there) the n-th
// box, or the last. 0 for no boxes.
size_t label_index_from_caret(const std::vector<ScopeWord>& boxes, uint32_t n,
                              std::optional<std::pair<int32_t, int32_t>> caret);

// A query's matches stay on screen briefly after it ran: 250 ms later the
// highlights go unless a newer set was shown meanwhile (by generation).
inline constexpr std::chrono::milliseconds kLabelExpiry{250};
uint32_t madness_highlight_gen();
void madness_labels_expire(uint32_t gen);

// The Space tap while a query is typed. The keyboard raises the accept flag
// when Space goes down (unless the parser waits for a character) and lowers
// it when any other key goes down; when Space comes up it posts
// madness_query_autoaccept, which takes the flag down and, when it was up,
// runs the query if exactly one word on screen matches (labelled queries
// pick by label instead). True when it ran.
void madness_accept_flag_raise();
void madness_accept_flag_lower();
bool madness_query_autoaccept();

// The "window-ready" listener: a command overlay that announces itself while
// the mode is active gets the current state.
void madness_overlay_ready(const std::string& label);

}  // namespace quillon::madness
