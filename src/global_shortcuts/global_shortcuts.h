// The global shortcuts of the key-press handler: after the modal key maps and
// before the typing stage, each key press is compared with the user's
// configured shortcut strings and a few fixed keys in a fixed order of
// twenty rows; the first match starts its action (a hook-worker job, or a
// call that starts its own work) and swallows the key. Rows 1-5, 9, 10 and
// 12-20 act for a signed-in user only; 6, 7, 8 and 11 always. Each group of
// rows reads one settings snapshot and is skipped when it cannot be read. A
// shortcut string that does not parse never matches. Rows whose features
// are not part of this build keep their place in the order and claim nothing.
// Dispatch thread, inside a routing pass.
#pragma once

#include "keyboard/shortcut.h"

namespace quillon::global_shortcuts {

// True when a row claimed the key (swallow).
bool global_shortcuts(const keyboard::KeyChord& press);

// Row 12 and the middle press: when a user is signed in, posts the job that
// copies the selection and opens the snippet creator.
void create_snippet_request();
// Row 2's job: restores every display through the monitor handler, which is
// not available here; prints "[MonitorHandler] Emergency restore failed: "
// and its answer to standard error.
void monitor_emergency_restore_job();

}  // namespace quillon::global_shortcuts
