#include "image_paster/image_paster_steps.h"

#include <atomic>

#include "core/console.h"
#include "image_paster/image_paster_jobs.h"
#include "image_paster/image_paster_state.h"
#include "keyboard/hook_worker_pool.h"

namespace quillon::image_paster {

using keyboard::Verdict;

namespace {

// The newest pointer position and whether a follow job is waiting for it:
// many moves between two jobs cost one window move.
struct Follow {
  std::atomic<double> x{0}, y{0};
  std::atomic<bool> pending{false};
};
Follow& follow() {
  static auto* f = new Follow();
  return *f;
}

}  // namespace

Verdict image_paster_escape_step(keyboard::KeyCtx& c) {
  if (c.key != keyboard::Key::Escape || !image_paster_active()) return Verdict::Continue;
  core::print_out("[ImagePaster] Escape pressed - cancelling");
  image_paster_state_clear();
  keyboard::hook_worker_post(image_paster_overlay_hide);
  return Verdict::Swallow;
}

Verdict image_paster_click_step(keyboard::ButtonCtx& c) {
  auto r = image_paster_route_button(c.button, c.st.pointer_x, c.st.pointer_y, c.at);
  if (r.hide_overlay) keyboard::hook_worker_post(image_paster_overlay_hide);
  if (r.paste_text)
    keyboard::hook_worker_post(
        [text = std::move(*r.paste_text)]() mutable { image_paster_paste_job(nullptr, std::move(text)); });
  switch (r.verdict) {
    case ClickVerdict::Swallow: return Verdict::Swallow;
    case ClickVerdict::Pass: return Verdict::Pass;
    default: return Verdict::Continue;
  }
}

Verdict image_paster_overlay_step(keyboard::MoveCtx& c) {
  if (!image_paster_active()) return Verdict::Continue;
  auto& f = follow();
  f.x.store(c.x);
  f.y.store(c.y);
  if (!f.pending.exchange(true))
    keyboard::hook_worker_post([] {
      auto& f = follow();
      f.pending.store(false);
      image_paster_overlay_follow(f.x.load(), f.y.load());
    });
  return Verdict::Continue;
}

}  // namespace quillon::image_paster
