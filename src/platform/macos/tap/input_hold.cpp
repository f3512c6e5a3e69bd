#include "platform/macos/tap/input_hold.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/logger.h"
#include "core/clock.h"
#include "core/thread.h"
#include "platform/host/event_post.h"
#include "platform/macos/inject/synthetic_input.h"

namespace quillon::platform::macos {

namespace {

constexpr const char* kTarget = "input";
// A replayed event that the host has not processed after this long is given
// up on (the replay goes on with the next one).
constexpr auto kReplayProcessedLimit = std::chrono::seconds(2);

struct Open {
  core::SteadyTime begun;
  std::optional<host::Event> fired_by;  // the key the pipeline consumed
};

struct Held {
  host::Event event;
  core::SteadyTime taken;
};

struct HoldState {
  std::mutex mu;
  std::condition_variable changed;
  std::map<uint64_t, Open> open;
  uint64_t opened = 0;
  std::deque<Held> queue;
  bool in_flight = false;  // a batch is on its way
  // The batch on its way: when each of its inputs was taken, how many of
  // them the tap has seen come back, and how many it held again (a hold
  // opened while the batch was on its way: from there on the rest of the
  // batch goes back to the front of the queue, in order).
  std::vector<core::SteadyTime> batch_taken;
  size_t batch_seen = 0;
  size_t reheld = 0;
  bool thread_started = false;
  bool thread_failed = false;
  std::vector<int64_t> waits_ms;  // of the batch being replayed
  // The newest event posted when the last open hold ended (0: none to wait
  // for): the delivery's last step. Once the host has processed it, the
  // replay starts; `released_at` is that moment. `after_ms`: how long after
  // it (or after its own arrival, if later) each input of the batch reached
  // the application.
  uint64_t release_ticket = 0;
  core::SteadyTime released_at{};
  std::vector<double> after_ms;
};

HoldState& state() {
  static auto* s = new HoldState;
  return *s;
}

bool holding(const HoldState& s) { return !s.open.empty() || !s.queue.empty() || s.in_flight; }

// The "replayed" line of the batch just replayed (which it clears); empty
// when none was.
std::string replayed_line(std::vector<int64_t>& waits, std::vector<double>& after) {
  if (waits.empty()) return {};
  std::string line = "replayed " + std::to_string(waits.size()) + " held input(s); waited";
  for (size_t i = 0; i < waits.size(); ++i) line += (i ? ", " : " ") + std::to_string(waits[i]);
  line += " ms; after the delivery";
  char figure[32];
  for (size_t i = 0; i < after.size(); ++i) {
    std::snprintf(figure, sizeof figure, "%s%.1f", i ? ", " : " ", after[i]);
    line += figure;
  }
  line += " ms";
  waits.clear();
  after.clear();
  return line;
}

// Writes a line with the hold's lock released: the tap takes that lock for
// every input, and a write to the session log can wait on the disk.
void log_unlocked(std::unique_lock<std::mutex>& lk, app::LogLevel level, const std::string& line) {
  lk.unlock();
  app::session_log_line(level, kTarget, line);
  lk.lock();
}

// Replays the queue front to back while no hold is open; expires the open
// holds once the oldest has run past the limit.
void replay_thread() {
  auto& s = state();
  std::unique_lock lk(s.mu);
  for (;;) {
    if (!s.open.empty()) {
      // Ids grow with the opening time: the first open hold is the oldest.
      const uint64_t oldest_id = s.open.begin()->first;
      const core::SteadyTime deadline = s.open.begin()->second.begun + kInputHoldLimit;
      core::Clock& clk = core::clock();
      bool changed = clk.wait_until(lk, s.changed, deadline,
                                    [&] { return s.open.empty() || s.open.begin()->first != oldest_id; });
      if (!changed) {
        size_t n = s.queue.size();
        s.open.clear();
        s.release_ticket = 0;
        s.released_at = core::clock().now();
        log_unlocked(lk, app::LogLevel::Warn,
                     "hold limit of " + std::to_string(kInputHoldLimit.count()) +
                         " ms reached while text was being delivered: releasing " + std::to_string(n) +
                         " held input(s) at once");
      }
      continue;
    }
    if (s.queue.empty()) {
      s.release_ticket = 0;
      if (std::string line = replayed_line(s.waits_ms, s.after_ms); !line.empty()) {
        log_unlocked(lk, app::LogLevel::Info, line);
        continue;  // a hold may have opened or input come in meanwhile
      }
      s.changed.notify_all();
      s.changed.wait(lk, [&] { return !s.open.empty() || !s.queue.empty(); });
      continue;
    }
    if (s.release_ticket != 0) {
      // The held input goes after what the delivery posted, in any case.
      const uint64_t ticket = std::exchange(s.release_ticket, 0);
      lk.unlock();
      (void)host::event_wait_processed(ticket, kReplayProcessedLimit);
      lk.lock();
      s.released_at = core::clock().now();
      continue;
    }
    // Everything held goes as one batch, in order, and is waited for once.
    std::vector<host::EventRef> batch;
    batch.reserve(s.queue.size());
    s.batch_taken.clear();
    for (Held& h : s.queue) {
      s.batch_taken.push_back(h.taken);
      batch.push_back(std::make_shared<host::Event>(std::move(h.event)));
    }
    s.queue.clear();
    s.batch_seen = 0;
    s.reheld = 0;
    s.in_flight = true;
    const core::SteadyTime released_at = s.released_at;
    lk.unlock();
    std::vector<uint64_t> tickets;
    tickets.reserve(batch.size());
    for (const auto& e : batch) {
      e->set_integer_field(host::kFieldSourceUserData, static_cast<int64_t>(uint64_t{kReplayedEventMarker} << 32));
      tickets.push_back(host::event_post(host::TapLocation::HID, e));
    }
    // When each reached the application (for the line below); the host
    // processes them one after the other without waiting for this thread.
    std::vector<core::SteadyTime> done(tickets.size());
    bool processed = true;
    for (size_t i = 0; i < tickets.size(); ++i) {
      if (processed) processed = host::event_wait_processed(tickets[i], kReplayProcessedLimit);
      done[i] = core::clock().now();
    }
    if (!processed)
      app::session_log_line(app::LogLevel::Warn, kTarget, "a replayed input was not processed in time");
    lk.lock();
    s.in_flight = false;
    // The inputs held again come back with a later batch; the others
    // reached the application.
    const size_t delivered = s.batch_taken.size() - s.reheld;
    for (size_t i = 0; i < delivered; ++i) {
      const core::SteadyTime taken = s.batch_taken[i];
      s.waits_ms.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(done[i] - taken).count());
      s.after_ms.push_back(std::chrono::duration<double, std::milli>(done[i] - std::max(taken, released_at)).count());
    }
    s.batch_taken.clear();
    s.changed.notify_all();
  }
}

// Under the lock: the replay thread runs (started on first use).
bool ensure_thread(HoldState& s) {
  if (s.thread_started) return true;
  if (s.thread_failed) return false;
  auto started = core::spawn_detached("input-hold", replay_thread);
  if (!started.ok()) {
    s.thread_failed = true;
    app::session_log_line(app::LogLevel::Error, kTarget,
                          "input hold thread failed to start (" + started.error() +
                              "): keys typed during a delivery reach the application at once");
    return false;
  }
  s.thread_started = true;
  return true;
}

void close(uint64_t id, bool failed, bool give_back) {
  if (id == 0) return;
  auto& s = state();
  std::lock_guard g(s.mu);
  auto it = s.open.find(id);
  if (it == s.open.end()) return;  // expired at the limit: already released
  if (failed) {
    if (give_back && it->second.fired_by) {
      (void)post_marked_event(std::make_shared<host::Event>(*it->second.fired_by));
    }
    app::session_log_line(app::LogLevel::Warn, kTarget,
                          "delivery failed: releasing " + std::to_string(s.queue.size()) + " held input(s) at once");
  }
  s.open.erase(it);
  if (s.open.empty()) {
    s.release_ticket = host::event_post_last_ticket();
    s.released_at = core::clock().now();
  }
  s.changed.notify_all();
}

}  // namespace

InputHold InputHold::begin() {
  auto& s = state();
  std::lock_guard g(s.mu);
  if (!ensure_thread(s)) return InputHold();
  uint64_t id = ++s.opened;
  s.open.emplace(id, Open{core::clock().now(), std::nullopt});
  s.changed.notify_all();
  return InputHold(id);
}

InputHold& InputHold::operator=(InputHold&& o) noexcept {
  if (this != &o) {
    end();
    id_ = o.id_;
    o.id_ = 0;
  }
  return *this;
}

void InputHold::end() { close(std::exchange(id_, 0), false, false); }

void InputHold::fail(bool give_back_trigger) { close(std::exchange(id_, 0), true, give_back_trigger); }

bool input_hold_take(const host::Event& event) {
  auto& s = state();
  std::lock_guard g(s.mu);
  if (event_is_replayed(event)) {
    // Its batch is on its way. Once a hold has opened meanwhile (a trigger
    // earlier in the batch fired), it and the rest of the batch wait for
    // that hold again, before the input that came in since.
    if (!s.in_flight || s.batch_seen >= s.batch_taken.size()) return false;
    const size_t at = s.batch_seen++;
    if (s.open.empty() && s.reheld == 0) return false;
    s.queue.insert(s.queue.begin() + static_cast<std::ptrdiff_t>(s.reheld), Held{event, s.batch_taken[at]});
    ++s.reheld;
    s.changed.notify_all();
    return true;
  }
  if (!holding(s)) return false;
  s.queue.push_back({event, core::clock().now()});
  s.changed.notify_all();
  return true;
}

uint64_t input_hold_opened() {
  auto& s = state();
  std::lock_guard g(s.mu);
  return s.opened;
}

void input_hold_note_fired(uint64_t opened_before, const host::Event& event) {
  auto& s = state();
  std::lock_guard g(s.mu);
  for (auto it = s.open.upper_bound(opened_before); it != s.open.end(); ++it) {
    if (!it->second.fired_by) it->second.fired_by = event;
  }
}

bool event_is_replayed(const host::Event& event) {
  uint64_t data = static_cast<uint64_t>(event.integer_field(host::kFieldSourceUserData));
  return (data >> 32) == kReplayedEventMarker;
}

InputHoldLoad input_hold_load() {
  auto& s = state();
  std::lock_guard g(s.mu);
  const size_t on_the_way = s.in_flight ? s.batch_taken.size() - s.batch_seen : 0;
  return {s.open.size(), s.queue.size() + on_the_way};
}

bool input_hold_wait_idle(std::chrono::milliseconds limit) {
  auto& s = state();
  std::unique_lock lk(s.mu);
  return s.changed.wait_for(lk, limit, [&] { return !holding(s); });
}

}  // namespace quillon::platform::macos
