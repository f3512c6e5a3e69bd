#include "accountability/accountability_timer.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "accountability/accountability_log.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/thread_group.h"
#include "settings/store/settings_store.h"

namespace quillon::accountability {

namespace {

struct State {
  std::atomic<uint64_t> generation{0};
  std::atomic<bool> running{false};
  std::mutex parts_mu;
  AccountabilityParts parts;
  std::mutex slot_mu;
  std::condition_variable slot_cv;
  std::optional<std::string> slot;
  bool awaiting = false;  // a prompt waits for its answer (under slot_mu)
  // Held while an answer is written and while an account ends: the end
  // waits for the answer being written, and a timer that began before the
  // end writes no later answer (its account's log may be moving away).
  std::mutex append_mu;
  uint64_t account_ends = 0;
};

State& state() {
  static auto* s = new State;
  return *s;
}

AccountabilityParts parts() {
  std::lock_guard g(state().parts_mu);
  return state().parts;
}

void tooltip(const std::optional<std::string>& text) {
  if (auto set = parts().tooltip_set) set(text);
}

void timer_loop(uint64_t generation, uint32_t interval, uint64_t account) {
  State& st = state();
  const uint64_t total = uint64_t(interval) * 60;
  for (;;) {
    for (uint64_t elapsed = 0; elapsed < total;) {
      core::clock().sleep_for(kTick);
      if (st.generation.load() != generation) {
        core::print_out("[Accountability] Timer thread (gen {}) exiting — superseded", generation);
        tooltip(std::nullopt);
        return;
      }
      elapsed += kTick.count();
      auto s = settings::settings_snapshot();
      if (s && (*s)->accountabilityCheckTrayCountdown)
        tooltip(countdown_tooltip(total > elapsed ? total - elapsed : 0));
    }
    core::print_out("[Accountability] Interval reached ({}min), showing prompt", interval);
    AccountabilityParts p = parts();
    if (p.prompt_show) p.prompt_show(interval);

    std::string answer;
    {
      std::unique_lock lk(st.slot_mu);
      st.slot.reset();  // an answer given before this prompt is not used
      st.awaiting = true;
      for (;;) {
        if (st.generation.load() != generation) {
          st.awaiting = false;
          lk.unlock();
          core::print_out("[Accountability] Timer thread (gen {}) exiting during wait", generation);
          if (p.prompt_hide) p.prompt_hide();
          return;
        }
        if (st.slot) {
          answer = std::move(*st.slot);
          st.slot.reset();
          st.awaiting = false;
          break;
        }
        core::clock().wait_for(lk, st.slot_cv, kAnswerPoll,
                               [&] { return st.slot.has_value() || st.generation.load() != generation; });
      }
    }
    {
      std::lock_guard a(st.append_mu);
      if (st.account_ends != account) {
        core::print_out("[Accountability] Timer thread (gen {}) exiting — the account ended, answer not saved",
                        generation);
        if (p.prompt_hide) p.prompt_hide();
        return;
      }
      if (auto saved = accountability_log_append(interval, answer); !saved)
        core::print_err("[Accountability] Failed to save response: {}", saved.error());
    }
    if (p.prompt_hide) p.prompt_hide();
  }
}

}  // namespace

void accountability_connect(AccountabilityParts p) {
  std::lock_guard g(state().parts_mu);
  state().parts = std::move(p);
}

std::vector<std::string> accountability_parts_missing() {
  AccountabilityParts p = parts();
  std::vector<std::string> out;
  if (!p.prompt_show) out.emplace_back("prompt_show");
  if (!p.prompt_hide) out.emplace_back("prompt_hide");
  if (!p.tooltip_set) out.emplace_back("tooltip_set");
  return out;
}

std::string countdown_tooltip(uint64_t seconds_left) {
  return "Zorva Quillon — Check in " + std::to_string((seconds_left + 59) / 60) + "min";
}

core::Status accountability_timer_start(uint32_t interval_mins) {
  if (interval_mins == 0) return {};
  State& st = state();
  const uint64_t generation = st.generation.fetch_add(1) + 1;
  core::print_out("[Accountability] {} timer with {}min interval", st.running.load() ? "Restarting" : "Starting",
                  interval_mins);
  if (!parts().prompt_show) return {};
  uint64_t account = 0;
  {
    std::lock_guard a(st.append_mu);
    account = st.account_ends;
  }
  auto spawned = accountability_threads().spawn(
      [generation, interval_mins, account] { timer_loop(generation, interval_mins, account); });
  if (!spawned) {
    st.generation.fetch_add(1);
    return core::err("Failed to start the accountability timer: " + spawned.error());
  }
  st.running.store(true);
  return {};
}

void accountability_timer_stop() {
  State& st = state();
  st.generation.fetch_add(1);
  st.running.store(false);
  st.slot_cv.notify_all();
  core::print_out("[Accountability] Timer stopped");
  tooltip(std::nullopt);
  if (auto hide = parts().prompt_hide) hide();
}

void accountability_account_end() {
  State& st = state();
  std::lock_guard a(st.append_mu);
  ++st.account_ends;
}

core::Status accountability_submit_response(std::string response) {
  State& st = state();
  {
    std::lock_guard g(st.slot_mu);
    // Only a shown prompt takes an answer; any other would be dropped
    // unseen, so the caller hears that nothing was logged.
    if (!st.awaiting) return core::err(kNoPromptWaiting);
    st.slot = std::move(response);
  }
  st.slot_cv.notify_one();
  return {};
}

void accountability_timer_stop_for_exit() {
  state().generation.fetch_add(1);
  state().slot_cv.notify_all();
}

core::ThreadGroup& accountability_threads() {
  static auto* g = new core::ThreadGroup("accountability");
  return *g;
}

}  // namespace quillon::accountability
