#include "windows/settings_access.h"

#include <mutex>

namespace quillon::windows {

namespace {
struct Slots {
  std::mutex mu;
  SettingsSnapshotFn snapshot;
  SettingsCommitFn commit;
};
Slots& slots() {
  static Slots* s = new Slots();
  return *s;
}
}  // namespace

void windows_settings_install(SettingsSnapshotFn snapshot, SettingsCommitFn commit) {
  std::lock_guard g(slots().mu);
  slots().snapshot = std::move(snapshot);
  slots().commit = std::move(commit);
}

std::optional<settings::Settings> windows_settings_snapshot() {
  SettingsSnapshotFn fn;
  {
    std::lock_guard g(slots().mu);
    fn = slots().snapshot;
  }
  if (!fn) return std::nullopt;
  return fn();
}

void windows_settings_commit(const settings::Settings& s) {
  SettingsCommitFn fn;
  {
    std::lock_guard g(slots().mu);
    fn = slots().commit;
  }
  if (fn) fn(s);
}

}  // namespace quillon::windows
