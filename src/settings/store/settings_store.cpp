#include "settings/store/settings_store.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "settings/runtime/settings_reactions.h"
#include "settings/store/os_settings_store.h"
#include "settings/store/settings_file.h"
#include "settings/store/settings_load.h"
#include "settings/store/settings_save.h"
#include "sync/utc_stamp.h"

namespace quillon::settings {

namespace {

struct StoreState {
  // Taken before cache_mu by everything that writes settings.json, and by
  // sync around its replacement of the file and the reload that follows.
  std::mutex file_mu;
  std::shared_mutex cache_mu;
  bool cache_poisoned = false;
  Settings cache;
  bool from_failed_read = false;  // guarded by cache_mu

  std::shared_mutex snap_mu;
  bool snap_poisoned = false;
  SettingsRef snap;
};

std::mutex g_init_mu;
std::atomic<StoreState*> g_state{nullptr};

StoreState& state() {
  if (auto* s = g_state.load(std::memory_order_acquire)) return *s;
  std::lock_guard g(g_init_mu);
  if (auto* s = g_state.load(std::memory_order_relaxed)) return *s;
  auto* s = new StoreState();
  auto loaded = settings_load();
  if (loaded) {
    s->cache = std::move(loaded).value();
  } else {
    // Stand-in defaults: this system's own values still apply, but nothing
    // is seeded from (or written over) the set-aside file.
    s->cache = settings_default();
    settings_apply_os_overlay(s->cache, OverlaySeeding::Skip);
    s->from_failed_read = true;
  }
  s->snap = settings_into_arc(s->cache);
  g_state.store(s, std::memory_order_release);
  return *s;
}

core::Error lock_error() { return core::err("Lock error: " + std::string(kPoisonedLock)); }

// Runs `fn` holding the cache's write lock; an exception that escapes marks
// the lock unusable for the rest of the process.
template <class Fn>
auto with_cache_write(StoreState& st, Fn&& fn) -> decltype(fn()) {
  std::unique_lock g(st.cache_mu);
  if (st.cache_poisoned) return lock_error();
  try {
    return fn();
  } catch (...) {
    st.cache_poisoned = true;
    throw;
  }
}

void publish(StoreState& st, const Settings& s) {
  std::unique_lock g(st.snap_mu);
  if (st.snap_poisoned) return;  // the snapshot keeps its old record
  st.snap = settings_into_arc(s);
}

}  // namespace

SettingsRef settings_into_arc(const Settings& s) { return std::make_shared<const Settings>(s); }

core::Result<Settings> settings_current() {
  auto& st = state();
  std::shared_lock g(st.cache_mu);
  if (st.cache_poisoned) return lock_error();
  return st.cache;
}

core::Result<SettingsRef> settings_snapshot() {
  auto& st = state();
  std::shared_lock g(st.snap_mu);
  if (st.snap_poisoned) return lock_error();
  return st.snap;
}

namespace {

// Tells the windows what is in force now; never under the store's locks.
void announce(const Settings& now) {
  if (auto fn = settings_reactions().announce_change) fn(now);
}

// Whether a commit's answer means the copies hold its record (also after
// a failed save).
bool copies_changed(const core::Result<Settings>& committed) {
  return committed.ok() || committed.error().starts_with("Save error: ");
}

// The commit itself, under file_mu.
core::Result<Settings> commit_locked(StoreState& st, Settings s) {
  s.rememberEnabled = false;
  s.wordsAloudEnabled = false;
  s.autoPrettifyEnabled = false;
  s.settingsUpdatedAt = sync::utc_stamp_now();
  return with_cache_write(st, [&]() -> core::Result<Settings> {
    st.cache = s;
    publish(st, s);
    if (auto saved = settings_save(s); !saved) return core::err("Save error: " + saved.error());
    st.from_failed_read = false;
    return s;
  });
}

}  // namespace

core::Result<Settings> settings_commit(Settings s, CommitNotice notice) {
  auto& st = state();
  core::Result<Settings> committed = [&] {
    std::lock_guard file(st.file_mu);
    return commit_locked(st, std::move(s));
  }();
  if (notice == CommitNotice::Announce && copies_changed(committed)) {
    if (committed.ok()) {
      announce(committed.value());
    } else if (auto now = settings_current(); now) {
      announce(now.value());
    }
  }
  return committed;
}

core::Result<bool> settings_commit_if(const std::function<bool(Settings&)>& change) {
  auto& st = state();
  std::unique_lock file(st.file_mu);
  Settings s;
  {
    std::shared_lock g(st.cache_mu);
    if (st.cache_poisoned) return lock_error();
    s = st.cache;
  }
  if (!change(s)) return false;
  auto committed = commit_locked(st, std::move(s));
  file.unlock();
  if (copies_changed(committed)) {
    if (committed.ok()) {
      announce(committed.value());
    } else if (auto now = settings_current(); now) {
      announce(now.value());
    }
  }
  if (!committed) return core::err(committed.error());
  return true;
}

std::shared_ptr<void> settings_commit_hold() {
  auto& st = state();
  st.file_mu.lock();
  return std::shared_ptr<void>(nullptr, [&st](void*) { st.file_mu.unlock(); });
}

core::Status settings_reload() {
  auto& st = state();
  Settings now;
  // The file is read under the write lock: a commit landing between the read
  // and the swap would otherwise be replaced in memory by the older file.
  auto reloaded = with_cache_write(st, [&]() -> core::Status {
    auto loaded = settings_load();
    if (!loaded) return core::err("Failed to reload settings: " + loaded.error());
    st.cache = loaded.value();
    st.from_failed_read = false;
    publish(st, st.cache);
    now = st.cache;
    return {};
  });
  if (reloaded) announce(now);
  return reloaded;
}

core::Status settings_update_statistics(const std::function<void(Settings&)>& change) {
  auto& st = state();
  std::lock_guard file(st.file_mu);
  return with_cache_write(st, [&]() -> core::Status {
    change(st.cache);
    publish(st, st.cache);
    // Never write stand-in defaults over the user's set-aside file for a
    // statistics tick; the next commit writes the file.
    if (st.from_failed_read) return {};
    return settings_save(st.cache);
  });
}

bool settings_from_failed_read() {
  auto& st = state();
  std::shared_lock g(st.cache_mu);
  return st.from_failed_read;
}

void settings_store_reset_for_testing() {
  {
    std::lock_guard g(g_init_mu);
    delete g_state.exchange(nullptr);
  }
  settings_file_store().reset();
  os_settings_reset_for_testing();
}

void settings_snapshot_poison_for_testing() {
  auto& st = state();
  std::unique_lock g(st.snap_mu);
  st.snap_poisoned = true;
}

}  // namespace quillon::settings
