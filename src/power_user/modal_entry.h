// Power-user navigation as a modal mode ("power_user" in the mode registry,
// a layer): active while navigating; it hands off while a mode it launched
// holds the keyboard; its key map is power_user_key_map and characters the
// Space layer mirrors reach its dispatcher. Closing tears it down with what
// it has open: the grid and its prompt, the keyboard drag, its sub-mode
// flags and, while it handed off, every mode that is not a layer (the modes
// it launches); then it leaves. Any thread.
#pragma once

#include <memory>

#include "keyboard/modal_mode.h"

namespace quillon::power_user {

std::shared_ptr<keyboard::ModalMode> power_user_modal_mode();

// The teardown behind close(): nothing unless the mode is active.
void power_user_teardown();

}  // namespace quillon::power_user
