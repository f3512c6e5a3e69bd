#include "sync/sync_loop.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "app/logger.h"
#include "core/clock.h"
#include "core/env.h"
#include "sync/content_hash.h"
#include "sync/settings_sync.h"
#include "sync/sync_timing.h"
#include "zcrypt/key_slot.h"

namespace quillon::sync {

namespace {

void log(app::LogLevel level, const std::string& msg) { app::session_log_line(level, "sync", msg); }

// The loop sync_init started, and whether the end of the program stopped
// it: no loop starts after that (start-up's sync task may still be on its
// way to sync_init). The mutex makes the look at the flag and the loop's
// start one step.
struct ProcessLoop {
  std::mutex mu;
  bool exiting = false;
  std::unique_ptr<SyncLoop> loop;
};
ProcessLoop& process_loop() {
  static auto* p = new ProcessLoop;  // never destroyed: the loop may still run at exit
  return *p;
}

std::string debug_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += "\"";
    for (char c : items[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += "\"";
  }
  return out + "]";
}

int64_t since(int64_t now, int64_t then) { return now > then ? now - then : 0; }

// Whether a recorded change of the kind really changed its file (the loop's
// look before a change pass). The caller holds the cell for reading.
bool really_changed(const std::optional<SyncManager>& manager, SyncFileType kind) {
  switch (kind) {
    case SyncFileType::Vault:
    case SyncFileType::VaultConfig:
    case SyncFileType::Papers:
    case SyncFileType::ReferenceFolders:
      return true;
    case SyncFileType::Settings: {
      auto text = core::env().read_file_if_exists(sync_local_path(kind));
      auto base = settings_sync_base_load();
      if (!text || !*text || !base || !base->is_object()) return true;
      auto local = nlohmann::json::parse(**text, nullptr, false);
      if (local.is_discarded() || !local.is_object()) return true;
      for (auto it = local.begin(); it != local.end(); ++it) {
        const std::string& key = it.key();
        if (key == "settingsUpdatedAt" || key == "totalTimeSavedSeconds" || key == "lastSyncedTimeSavedSeconds")
          continue;
        auto b = base->find(key);
        if (b == base->end() || *b != it.value()) return true;
      }
      return false;
    }
    default: {
      auto text = core::env().read_file_if_exists(sync_local_path(kind));
      if (!text || !*text || !manager) return true;
      auto entry = sync_cache_entry(manager->cache, kind);
      return !entry || !content_hash_matches(kind, entry->localHash, **text);
    }
  }
}

}  // namespace

// Shared by the object and its thread, which may outlive it.
struct SyncLoop::State {
  explicit State(PassRunner r) : run_pass(std::move(r)) {}
  const PassRunner run_pass;
  std::mutex mu;
  std::condition_variable cv;
  bool running = false;  // guarded by mu
  bool started = false;  // guarded by mu
  std::optional<std::thread::id> thread;  // guarded by mu
};

namespace {

class Loop {
 public:
  explicit Loop(std::shared_ptr<SyncLoop::State> state) : state_(std::move(state)) {}

  void run() {
    log(app::LogLevel::Info, "Background sync loop started");
    start_ms_ = sync_now_ms();
    interval_secs_ = sync_state_load().sync_interval_secs;
    while (tick()) {
    }
    log(app::LogLevel::Info, "Background sync loop stopped");
  }

 private:
  // One tick; false when the loop ends.
  bool tick() {
    {
      std::unique_lock lk(state_->mu);
      (void)core::clock().wait_for(lk, state_->cv, kLoopTick, [this] { return !state_->running; });
      if (!state_->running) return false;
    }
    if (++ticks_ % kIntervalRereadTicks == 0) interval_secs_ = sync_state_load().sync_interval_secs;
    if (sync_auto_disabled()) return true;
    if (sync_pass_running().load()) return true;

    const int64_t now = sync_now_ms();
    const int64_t last = sync_last_pass_ms().load();

    // Startup.
    if (last >= start_ms_) {
      startup_done_ = true;
    } else if (!startup_done_) {
      const int64_t elapsed = since(now, start_ms_);
      if (elapsed > kStartupLatestMs) return run_pass("startup", now);
      if (elapsed < kStartupEarliestMs) return true;
      if (zcrypt::zcrypt_key_present()) return run_pass("startup", now);
      return true;
    }

    // Change.
    const int64_t first = sync_first_pending_ms();
    if (first != 0 &&
        (since(now, sync_last_local_write_ms()) > kChangeSettledMs || since(now, first) >= kChangeLongestWaitMs) &&
        since(now, last) > kChangeAfterPassMs && empty_change_passes_ < kMuteAfterEmptyChangePasses) {
      const auto kinds = sync_changed_kinds_take();
      bool changed = kinds.empty();
      if (!changed) {
        SyncManagerRead r;
        changed = !r.slot().has_value();
        for (auto kind : kinds) {
          if (changed) break;
          changed = really_changed(r.slot(), kind);
        }
      }
      if (changed) return run_pass("change", now);
      (void)sync_first_pending_ms_cas(first, 0);
      if (!sync_changed_kinds_empty()) (void)sync_first_pending_ms_cas(0, now);
      log(app::LogLevel::Debug, "change pass skipped: notified files unchanged for sync");
      return true;
    }

    // Interval.
    const int64_t base = std::max(start_ms_, last);
    const uint64_t limit = interval_secs_ > std::numeric_limits<uint64_t>::max() / 1000
                               ? std::numeric_limits<uint64_t>::max()
                               : interval_secs_ * 1000;
    if (static_cast<uint64_t>(since(now, base)) >= limit) return run_pass("interval", now);
    return true;
  }

  bool run_pass(const std::string& trigger, int64_t now) {
    startup_done_ = true;
    if (!sync_state_load().sync_enabled) {
      if (trigger == "interval") log(app::LogLevel::Warn, "Background sync skipped - sync is disabled");
      sync_changes_taken();
      sync_last_pass_ms().store(now);
      return true;
    }
    if (!sync_is_initialized()) {
      log(app::LogLevel::Warn, "Background sync skipped - no sync manager");
      sync_last_pass_ms().store(now);
      return true;
    }
    log(app::LogLevel::Info, trigger == "interval"
                                 ? fmt::format("Background sync triggered (interval: {}s)", interval_secs_)
                                 : "Background sync triggered (" + trigger + ")");
    auto r = state_->run_pass();
    if (!r) {
      log(app::LogLevel::Error, "Background sync failed: " + r.error());
    } else {
      if (trigger == "change" && r->uploaded + r->downloaded == 0) {
        if (++empty_change_passes_ == kMuteAfterEmptyChangePasses)
          log(app::LogLevel::Warn, fmt::format("{} change-triggered passes in a row moved nothing; ignoring changes "
                                               "until the next interval pass",
                                               empty_change_passes_));
      } else {
        empty_change_passes_ = 0;
      }
      if (r->success)
        log(app::LogLevel::Info,
            fmt::format("Background sync completed: {} uploaded, {} downloaded", r->uploaded, r->downloaded));
      else
        log(app::LogLevel::Error, "Background sync completed with errors: " + debug_list(r->errors));
    }
    if (sync_last_pass_ms().load() < now) sync_last_pass_ms().store(sync_now_ms());
    return true;
  }

  const std::shared_ptr<SyncLoop::State> state_;
  int64_t start_ms_ = 0;
  bool startup_done_ = false;
  uint32_t empty_change_passes_ = 0;
  uint64_t interval_secs_ = kDefaultSyncIntervalSecs;
  uint64_t ticks_ = 0;
};

}  // namespace

core::ThreadGroup& sync_threads() {
  static auto* g = new core::ThreadGroup("sync");  // never destroyed: a pass may still run at exit
  return *g;
}

bool sync_auto_disabled() {
  return core::env().variable("ZORVA_SYNC_AUTO") == "0";
}

core::Status sync_init(const std::string& user_id, const std::string& session_token,
                       const std::string& device_fingerprint) {
  const auto services = sync_services();
  auto manager = sync_manager_new(user_id, session_token, device_fingerprint,
                                  services.emitter ? services.emitter() : SyncEmitter{});
  if (!manager) return std::move(manager).take_error();
  auto& p = process_loop();
  std::lock_guard start(p.mu);
  if (p.exiting) return core::err(kSyncExiting);
  {
    SyncManagerWrite w;
    w.slot() = std::move(*manager);
  }
  sync_manager_installed();
  // An older loop ends now rather than at its next tick.
  p.loop = std::make_unique<SyncLoop>(sync_run_pass_now);
  log(app::LogLevel::Info, "Starting background sync loop");
  if (auto st = p.loop->start(); !st) {
    p.loop.reset();
    return core::err("failed to start the sync loop: " + st.error());
  }
  return {};
}

core::Result<SyncResult> sync_run_pass_now() {
  SyncManagerWrite w;
  if (!w.slot()) return core::err(kSyncNotInitialized);
  return sync_pass(*w.slot());
}

void sync_stop() {
  log(app::LogLevel::Info, "Stopping background sync loop");
  {
    auto& p = process_loop();
    std::lock_guard g(p.mu);
    p.loop.reset();
  }
  SyncManagerWrite w;
  w.slot().reset();
}

void sync_loop_stop_for_exit() {
  auto& p = process_loop();
  std::lock_guard start(p.mu);
  p.exiting = true;
  p.loop.reset();
}

BoundedPass sync_run_pass_within(std::chrono::milliseconds limit) {
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<core::Result<SyncResult>> outcome;
  };
  auto shared = std::make_shared<Shared>();
  auto st = sync_threads().spawn_named("sync-pass", [shared] {
    auto r = sync_run_pass_now();
    {
      std::lock_guard g(shared->mu);
      shared->outcome.emplace(std::move(r));
    }
    shared->cv.notify_all();
  });
  BoundedPass out;
  if (!st) {
    out.outcome = core::err("failed to start the pass: " + st.error());
    return out;
  }
  std::unique_lock lk(shared->mu);
  if (!core::clock().wait_for(lk, shared->cv, limit, [&] { return shared->outcome.has_value(); })) {
    out.timed_out = true;
    return out;
  }
  out.outcome = std::move(*shared->outcome);
  return out;
}

bool sync_run_pass_detached(std::function<void(const core::Result<SyncResult>&)> done) {
  auto st = sync_threads().spawn_named("sync-pass", [done = std::move(done)] {
    auto r = sync_run_pass_now();
    if (done) done(r);
  });
  return st.ok();
}

SyncLoop::SyncLoop(PassRunner run_pass) : state_(std::make_shared<State>(std::move(run_pass))) {}

SyncLoop::~SyncLoop() { stop(); }

core::Status SyncLoop::start() {
  {
    std::lock_guard g(state_->mu);
    if (state_->started) return core::err("the loop has already started");
    state_->started = true;
    state_->running = true;
  }
  auto st = sync_threads().spawn_named("sync-loop", [state = state_] {
    {
      std::lock_guard g(state->mu);
      state->thread = std::this_thread::get_id();
    }
    Loop(state).run();
    std::lock_guard g(state->mu);
    state->thread.reset();
  });
  if (!st) {
    std::lock_guard g(state_->mu);
    state_->running = false;
    return st;
  }
  return {};
}

void SyncLoop::stop() {
  {
    std::lock_guard g(state_->mu);
    state_->running = false;
  }
  state_->cv.notify_all();
}

std::optional<std::thread::id> SyncLoop::thread() const {
  std::lock_guard g(state_->mu);
  return state_->thread;
}

}  // namespace quillon::sync
