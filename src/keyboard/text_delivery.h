// Text that the hook produces itself (a composed accent, a dead key's spacing
// character) is delivered as typing: each character goes into the key buffer
// as if typed, and a short-lived thread types the text as marked synthetic
// input with the injecting state raised. Deliveries are typed in the order
// they were made, even when their threads start out of order. The person's
// input is held from the delivery until its text is typed. While the
// chords engine holds keys it takes the characters instead ("append"), so
// they are typed behind the held keys.
// Called from the dispatch thread; the typing runs on its own thread.
#pragma once

#include "core/thread_group.h"

#include <atomic>
#include <string_view>

namespace quillon::keyboard {

// Answers how the text went: "append" or "inject".
std::string_view deliver_text(std::atomic<bool>* popup_visible, std::string_view text);

// The typing thread's body: raises the injecting state, types, lowers it
// (a scope guard lowers it however typing ends); a typing failure is ignored.
void inject_text_thread(std::string_view text);

// Waits until every delivery made so far has been typed.
void text_delivery_wait_idle();
// The typing threads (idle once every delivery is typed).
core::ThreadGroup& text_delivery_threads();

}  // namespace quillon::keyboard
