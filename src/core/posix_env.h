// The environment over the operating system: POSIX files and folders (every
// call retried on EINTR), flock(2) for lock files, gethostname(2), the
// password database for the user name, and /etc/machine-id. Stateless; any
// thread.
#pragma once

#include "core/env.h"

namespace quillon::core {

class PosixEnv final : public Env {
 public:
  Result<std::unique_ptr<ReadableFile>> open_readable(const Path& path) override;
  Result<std::unique_ptr<WritableFile>> open_writable(const Path& path, OpenMode how, uint32_t mode) override;
  Status rename(const Path& from, const Path& to) override;
  Status remove_file(const Path& path) override;
  Status remove_tree(const Path& path) override;
  Status sync_dir(const Path& dir) override;
  Result<bool> create_dir(const Path& dir, uint32_t mode) override;
  Status create_dirs(const Path& dir, uint32_t mode) override;
  Result<std::vector<DirEntry>> list_dir(const Path& dir) override;
  Result<FileInfo> stat(const Path& path) override;
  Status set_permissions(const Path& path, uint32_t mode) override;
  Result<std::unique_ptr<FileLock>> try_lock_file(const Path& path) override;
  std::optional<std::string> host_name() override;
  std::optional<std::string> user_name() override;
  std::optional<std::string> machine_id_text() override;
};

}  // namespace quillon::core
