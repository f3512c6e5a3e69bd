#include "sync/sync_manager.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/clock.h"
#include "sync/rw_lock.h"

namespace quillon::sync {

struct SyncManagerCell {
  FairRwLock lock;
  std::optional<SyncManager> manager;
};

SyncManagerCell& sync_manager_cell() {
  static auto* cell = new SyncManagerCell;  // never destroyed: a pass may still run at exit
  return *cell;
}

SyncManagerWrite::SyncManagerWrite() : cell_(sync_manager_cell()) { cell_.lock.lock(); }
SyncManagerWrite::~SyncManagerWrite() { cell_.lock.unlock(); }
std::optional<SyncManager>& SyncManagerWrite::slot() { return cell_.manager; }

SyncManagerRead::SyncManagerRead() : cell_(sync_manager_cell()) { cell_.lock.lock_shared(); }
SyncManagerRead::~SyncManagerRead() { cell_.lock.unlock_shared(); }
const std::optional<SyncManager>& SyncManagerRead::slot() const { return cell_.manager; }

bool sync_manager_try_with(const std::function<void(SyncManager&)>& fn) {
  auto& cell = sync_manager_cell();
  if (!cell.lock.try_lock()) return false;
  const bool present = cell.manager.has_value();
  if (present) fn(*cell.manager);
  cell.lock.unlock();
  return present;
}

core::Result<SyncManager> sync_manager_new(const std::string& user_id, const std::string& session_token,
                                           const std::string& device_fingerprint, SyncEmitter emit) {
  auto api = sync_http_client(user_id, session_token);
  if (!api) return core::err(api.error());
  SyncManager m;
  m.emit = std::move(emit);
  m.api = std::move(api).value();
  m.user_id = user_id;
  m.device_fingerprint = device_fingerprint;
  m.state = sync_state_load();
  if (sync_state_carry_over_interval(m.state)) {
    // Only the carried-over members change: a change recorded meanwhile
    // keeps its place in the file.
    (void)sync_state_update([](SyncState& s) { (void)sync_state_carry_over_interval(s); });
  }
  m.pending = m.state.pending_changes;
  while (m.pending.size() > kPendingQueueBound) m.pending.pop_front();
  m.cache = sync_cache_load();
  sync_online().store(true);
  return m;
}

namespace {
struct Installed {
  std::mutex mu;
  std::condition_variable cv;
};
Installed& installed() {
  static auto* i = new Installed;  // never destroyed: a waiter may still wake at exit
  return *i;
}
}  // namespace

void sync_manager_installed() {
  { std::lock_guard g(installed().mu); }
  installed().cv.notify_all();
}

bool sync_manager_wait(std::chrono::milliseconds limit) {
  auto& i = installed();
  std::unique_lock lk(i.mu);
  return i.cv.wait_for(lk, limit, [] { return sync_is_initialized(); });
}

bool sync_is_initialized() {
  SyncManagerRead r;
  return r.slot().has_value();
}

std::optional<PassGuard> sync_pass_guard_begin() {
  if (sync_pass_running().exchange(true)) return std::nullopt;
  sync_changes_taken();
  return PassGuard();
}

PassGuard::~PassGuard() {
  if (!armed_) return;
  sync_last_pass_ms().store(sync_now_ms());
  sync_pass_running().store(false);
}

std::atomic<bool>& sync_pass_running() {
  static std::atomic<bool> v{false};
  return v;
}

std::atomic<int64_t>& sync_last_pass_ms() {
  static std::atomic<int64_t> v{0};
  return v;
}

std::atomic<bool>& sync_online() {
  static std::atomic<bool> v{true};
  return v;
}

int64_t sync_now_ms() {
  using namespace std::chrono;
  const int64_t ms = duration_cast<milliseconds>(core::clock().utc_now().time_since_epoch()).count();
  return ms < 0 ? 0 : ms;
}

}  // namespace quillon::sync
