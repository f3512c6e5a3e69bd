// One running instance per data folder: a lock file ("quillon.lock") held for
// the process's life, and a local socket ("quillon.sock") on which a later
// launch hands over its arguments and working folder. Two instances with two
// data folders run side by side.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/env.h"
#include "core/result.h"
#include "core/thread.h"

namespace quillon::shell {

// Set (to "1") in the environment of a fresh copy that an instance starts in
// its own place: the copy waits for the old instance's lock to be released
// before it checks, instead of finding it still held and handing over.
inline constexpr const char* kRestartWaitEnv = "QUILLON_SINGLE_INSTANCE_WAIT";
inline constexpr std::chrono::milliseconds kRestartWaitLimit{15000};

class SingleInstanceLock {
 public:
  using Handler = std::function<void(const std::vector<std::string>& args, const std::string& cwd)>;
  ~SingleInstanceLock();
  // Starts accepting later launches; handler runs on the listener thread.
  core::Status listen(Handler handler);

 private:
  friend core::Result<std::unique_ptr<SingleInstanceLock>> single_instance_acquire(
      const std::filesystem::path&, std::chrono::milliseconds);
  std::unique_ptr<core::FileLock> lock_;
  int listen_fd_ = -1;
  core::NamedThread listener_;  // joined by the destructor, which ends its accept
  std::filesystem::path socket_path_;
};

// Takes the lock of the folder. Returns null when another instance holds it
// (after waiting up to `wait` for it to be released).
core::Result<std::unique_ptr<SingleInstanceLock>> single_instance_acquire(
    const std::filesystem::path& dir, std::chrono::milliseconds wait);

// Hands this launch's arguments to the running instance.
core::Status single_instance_notify(const std::filesystem::path& dir,
                                    const std::vector<std::string>& args, const std::string& cwd);

}  // namespace quillon::shell
