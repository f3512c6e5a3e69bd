#include "smart_complete/selection_modes.h"

#include "keyboard/hook_worker_pool.h"
#include "platform/macos/inject/inject_post_input.h"
#include "platform/macos/tap/key_codes.h"
#include "settings/runtime/settings_apply.h"
#include "settings/store/settings_store.h"
#include "smart_complete/selection_trigger.h"

namespace quillon::smart_complete {

namespace {

namespace mac = platform::macos;

void sleep_for(std::chrono::milliseconds d) { core::clock().sleep_for(d); }

bool is_selection_mode(const std::string& a) {
  return a == "select_line" || a == "select_to_start" || a == "select_to_end";
}

void run_keys(const std::string& action) {
  if (action == "select_line") (void)select_current_line();
  else if (action == "select_to_start") (void)select_key_tap(false, true);
  else if (action == "select_to_end") (void)select_key_tap(true, true);
}

}  // namespace

std::string selection_action_or_none(const std::string& stored) {
  return is_selection_mode(stored) ? stored : std::string("none");
}

SelectionState& selection_state() {
  static auto* s = new SelectionState;
  return *s;
}

bool selection_opens_smartcomplete(const std::string& action) {
  if (!settings::hotswap_flag().load()) return false;  // Didivovuv mode off
  auto snap = settings::settings_snapshot();
  if (!snap.ok()) return action == "select_line";
  const auto& when = (*snap)->didivovuvSmartEditorTrigger;
  if (when == "none") return false;
  if (when == "all") return is_selection_mode(action);
  return action == "select_line";
}

core::Status select_key_tap(bool right, bool shift) {
  uint64_t flags = kSelectKeyFlags | (shift ? kSelectShiftFlag : 0);
  return mac::mac_key_tap_repeat(right ? mac::kKeyCodeRightArrow : mac::kKeyCodeLeftArrow, flags, 1);
}

bool select_current_line() {
  if (!select_key_tap(false, false).ok()) return false;
  sleep_for(kSelectKeyGap);
  return select_key_tap(true, true).ok();
}

void selection_mode_job(const SelectionJob& job) {
  {
    // Lowered on every path, with the injecting state the starter raised.
    struct Done {
      const SelectionJob& job;
      ~Done() {
        if (job.injecting) job.injecting->release();
        selection_state().in_progress.store(false);
      }
    } done{job};
    if (job.click_first) {
      // The pointer is still where the user pressed.
      sleep_for(kClickGap);
      (void)mac::inject_post_input(mac::ButtonPress{mac::Button::Left});
      sleep_for(kClickGap);
      (void)mac::inject_post_input(mac::ButtonRelease{mac::Button::Left});
      sleep_for(kAfterClick);
    } else {
      sleep_for(kNoClickWait);
    }
    run_keys(job.action);
    sleep_for(kAfterSelect);
  }
  if (!job.open_smartcomplete) return;
  bool idle = false;
  if (!trigger_running().compare_exchange_strong(idle, true)) return;
  TriggerArgs args;
  args.x = job.x;
  args.y = job.y;
  args.force_clipboard = true;
  smartcomplete_trigger(job.popup_visible, args);
  smartcomplete_trigger_finished();
}

void selection_job_post(SelectionJob job) {
  keyboard::hook_worker_post([job = std::move(job)] { selection_mode_job(job); });
}

void selection_action_deferred_job(std::atomic<bool>* popup_visible, uint64_t generation, uint32_t token) {
  auto& st = selection_state();
  sleep_for(kDualWait);
  if (st.generation.load() != generation) return;
  if (st.token.exchange(0) != token) return;
  std::string action;
  {
    std::lock_guard g(st.mu);
    action = st.pending_action;
  }
  if (action == "none") return;
  SelectionJob job;
  job.action = action;
  job.click_first = true;
  job.open_smartcomplete = selection_opens_smartcomplete(action);
  job.x = st.pointer_x.load();
  job.y = st.pointer_y.load();
  job.popup_visible = popup_visible;
  st.in_progress.store(true);
  job.injecting = std::make_shared<mac::SyntheticInputScope>();
  selection_job_post(std::move(job));
}

}  // namespace quillon::smart_complete
