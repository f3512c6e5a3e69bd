#include "cursor_follower/route_steps.h"

#include "cursor_follower/cursor_follower.h"
#include "platform/macos/screen/displays.h"

namespace quillon::cursor_follower {

using keyboard::ButtonCtx;
using keyboard::MoveCtx;
using keyboard::Verdict;

namespace {
// The windows follow the button state at once when it changed (a press puts
// them aside); the follower thread takes over from there.
void follower_after_button() {
  if (cursor_follower_tracked_count() == 0) return;
  if (cursor_follower_button_check()) cursor_follower_place_at_pointer();
  cursor_follower_wake();
}
}  // namespace

Verdict pointer_bookkeeping_press(ButtonCtx&) {
  cursor_follower_press_mark();
  follower_after_button();
  return Verdict::Continue;
}

Verdict pointer_bookkeeping_release(ButtonCtx&) {
  cursor_follower_release_mark();
  follower_after_button();
  return Verdict::Continue;
}

Verdict cursor_follower_move(MoveCtx&) {
  if (cursor_follower_tracked_count() != 0) cursor_follower_wake();
  return Verdict::Continue;
}

Verdict cursor_follower_wheel(MoveCtx& c) {
  if (cursor_follower_tracked_count() == 0) return Verdict::Continue;
  // A wheel event carries no position: the last stored one.
  cursor_follower_place(platform::macos::round_to_i32(c.st.pointer_x),
                        platform::macos::round_to_i32(c.st.pointer_y));
  cursor_follower_wake();
  return Verdict::Continue;
}

}  // namespace quillon::cursor_follower
