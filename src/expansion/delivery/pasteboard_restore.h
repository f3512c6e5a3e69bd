// Giving the user's pasteboard back after a delivery. Before a delivery
// writes the pasteboard it captures the user's contents; afterwards a restore
// on the delivery worker waits the delay and writes them back, unless the
// pasteboard no longer holds what was pasted (the user copied something new,
// which stays) or a newer capture superseded it.
//
// One pending-restore slot holds the user's contents from the moment a
// restore is scheduled until it has run: a capture that finds it filled takes
// it over instead of reading the pasteboard, so when expansions follow each
// other within the delay the earlier expansion's text is never mistaken for
// the user's. Each capture increases the restore generation; a scheduled
// restore acts only while the generation is the one it was scheduled under.
//
// Callers hold the text-acquisition lock (textacq_lock) around capture and
// delivery; a restore takes it for its check and write. Lock order:
// the text-acquisition lock, then the slot's mutex. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "clipboard/clipboard_data.h"

namespace quillon::expansion {

// Every item of the pasteboard with all its types (raw_items set).
using PasteboardSnapshot = clipboard::ClipboardData;

struct PasteboardCapture {
  std::optional<PasteboardSnapshot> snapshot;
  // The snapshot was taken over from a restore this capture superseded: the
  // pasteboard still holds an earlier expansion's output, which that restore
  // expected to find (none after typing), and its delay.
  bool inherited = false;
  std::optional<std::string> inherited_expected;
  uint32_t inherited_delay_ms = 0;
};

PasteboardCapture clipboard_capture_for_restore();

// Hands the snapshot to a restore on the delivery worker that writes it back
// after `delay_ms` when the pasteboard's plain text still equals `expected`
// (any content when none). Nothing when there is no snapshot.
void clipboard_restore_schedule(const std::optional<PasteboardSnapshot>& snapshot,
                                std::optional<std::string> expected, uint32_t delay_ms);

// After the trigger could not be deleted (nothing was written): an inherited
// snapshot goes back to a restore as the superseded one would have done, so
// the user's own contents still come back; a fresh one is dropped.
void clipboard_restore_after_failed_delete(const PasteboardCapture& capture);

// Empties the slot and supersedes every waiting restore (tests).
void clipboard_restore_reset_for_testing();

}  // namespace quillon::expansion
