#include "keyboard/expansion_undoer.h"

#include <atomic>

#include "core/console.h"

namespace quillon::keyboard {

namespace {
std::atomic<bool> g_undoer_armed{false};
std::atomic<uint64_t> g_undoer_inserted{0};
}  // namespace

void expansion_undoer_arm(uint64_t inserted_chars) {
  core::print_out("[ExpansionUndoer] Armed: {} chars to undo", inserted_chars);
  g_undoer_inserted.store(inserted_chars);
  g_undoer_armed.store(true);
}

void expansion_undoer_deactivate() {
  if (g_undoer_armed.exchange(false)) core::print_out("[ExpansionUndoer] Deactivated (keystroke after expansion)");
}

bool expansion_undoer_armed() { return g_undoer_armed.load(); }
uint64_t expansion_undoer_inserted() { return g_undoer_inserted.load(); }
void expansion_undoer_disarm() { g_undoer_armed.store(false); }

}  // namespace quillon::keyboard
