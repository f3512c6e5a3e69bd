#include "keyboard/remove_last_word_job.h"


#include "core/console.h"
#include "keyboard/expansion_undoer.h"
#include "keyboard/key_buffer.h"
#include "platform/macos/inject/inject_post_input.h"

namespace quillon::keyboard {

uint64_t key_buffer_remove_last_word(bool active) {
  if (active) {
    uint64_t n = expansion_undoer_inserted();
    core::print_out("[ExpansionUndoer] Active mode: deleting {} expanded chars", n);
    if (n > 0) (void)platform::macos::mac_key_tap_delete_n(static_cast<uint32_t>(n));
    expansion_undoer_disarm();
    key_buffer_clear();
    return n;
  }
  uint64_t n = key_buffer_cut_last_word();
  core::print_out("[ExpansionUndoer] Inactive mode: deleting last word ({} chars)", n);
  if (n > 0) (void)platform::macos::mac_key_tap_delete_n(static_cast<uint32_t>(n));
  return n;
}

}  // namespace quillon::keyboard
