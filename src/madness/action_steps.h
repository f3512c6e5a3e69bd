// The steps every modal-editing action is made of: the chord keys, the
// Control chord, collapsing a selection, the caret walks along a line, the
// sentinel copy probe that tells whether anything is selected, the pasteboard
// session (the text-acquisition lock and a snapshot of the user's pasteboard,
// written back on every path that does not leave new content there), the
// diagnostic suffix of failure lines, the failure cue and applying a verb to
// the selection. Called on action threads; waits go through core::clock().
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "clipboard/clipboard_data.h"
#include "core/result.h"
#include "madness/commands.h"
#include "madness/key_batches.h"

namespace quillon::madness {

inline constexpr uint16_t kVkDelete = 0x2E, kVkC = 0x43, kVkV = 0x56, kVkX = 0x58, kVkY = 0x59, kVkZ = 0x5A;

// Each modifier pressed as its own send (10 ms after each), the key tapped
// max(n, 1) times in one batch, a settle wait, then every pressed modifier
// released in reverse order. The first send error.
core::Status madness_chord_keys(const std::vector<uint16_t>& modifiers, uint16_t key, uint32_t n);
// Left Control down, 15 ms, one tap of the key, 5 ms, Left Control up.
core::Status madness_control_chord(uint16_t key);
// Collapse the selection to its end (Right) or start (Left), 30 ms after.
void madness_collapse_right();
void madness_collapse_left();
// End, Home, Home: the caret to the very start of the line.
void madness_line_home();
// Right n times in one batch (nothing for 0).
void madness_caret_right_n(uint32_t n);

// Shift-click at a pixel point (selects from the caret), error ignored, 60 ms.
void madness_shift_click(int32_t x, int32_t y);
// Click at a pixel point and put the pointer back; with snap the caret goes
// to the start of the clicked word. False when the click failed.
bool madness_click_and_return(int32_t x, int32_t y, bool snap);

// A new sentinel: U+200B "madness-cut-sentinel-" <n> U+200B, n growing by one
// for every sentinel made in the process.
std::string madness_sentinel_text();

struct CopyProbeResult {
  enum class Kind : uint8_t { Text, Empty, Unreadable };
  Kind kind = Kind::Unreadable;
  std::string text;
  bool has_text() const { return kind == Kind::Text; }
};
// Sentinel on the pasteboard, Command-C, then 20 reads 15 ms apart.
CopyProbeResult madness_copy_probe();
// The probe, and once more when it was Unreadable.
CopyProbeResult madness_copy_probe_retry();

// An empty plain text as the pasteboard's content.
void pasteboard_clear_text();
// Up to 15 reads 20 ms apart: the first non-empty text (with accept_empty,
// the first text read at all); an empty text when only empty ones were read
// (without accept_empty); none when nothing could be read.
std::optional<std::string> pasteboard_poll_text(bool accept_empty);

// The pasteboard of one action: holds the text-acquisition lock from the
// snapshot to its end, so no other copy-based feature interleaves.
class PasteboardSession {
 public:
  PasteboardSession();
  void restore();
  // The action leaves new content on the pasteboard: nothing to restore.
  void keep() { snapshot_.reset(); }

 private:
  std::unique_lock<std::mutex> lock_;
  std::optional<clipboard::ClipboardData> snapshot_;
};

// "sim=<bool> cmd=<bool>": the synthetic-input state and whether Command is
// physically held.
std::string madness_diag_suffix();
// The two notes "1" then "0".
void madness_failure_cue();

// The pops of the editing actions.
void madness_pop_copied();
void madness_pop_cut();
void madness_pop_deleted();
// "✗ Delete failed" for remove and change, "✗ Copy failed", "✗ Cut failed";
// nothing for other verbs.
void madness_pop_verb_failed(MadnessVerb verb);

// Applies the verb to the current selection (remove and change delete it,
// copy and cut go through a verified copy). `label` starts the log lines.
void madness_apply_verb(MadnessVerb verb, const std::string& label, PasteboardSession& session);

}  // namespace quillon::madness
